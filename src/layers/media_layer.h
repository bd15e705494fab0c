// MediaLayer: shows or plays the media files of one folder one at a time (still pictures, GIF
// and WebP pictures, videos, audio files), each for a random show time at a random opacity and
// volume, on a depth plane, optionally through the spiral effect. The cycle, the presentation,
// the picture loaders and the video and audio loaders are split over media_layer*.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/layout.h"
#include "engine/scene.h"
#include "layers/base_layer.h"
#include "layers/gif_decoder.h"
#include "layers/media_backoff.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "render/renderer.h"

namespace strata::layers {

class MediaLayer : public BaseLayer, public FileSequence {
  STRATA_COMPONENT(MediaLayer)
 public:
  ~MediaLayer() override;

  // Items.
  void PlayNext() override;
  void PlayPrev() override;
  void PlayImage();
  void LoadImages();
  VideoPlayType GetVideoPlayType() const { return _videoPlayType; }
  void SetVideoPlayType(VideoPlayType type);
  void SetVolume();

  // Presentation.
  void UpdateImageSize();
  void UpdateOpacity();
  void Pulse() { UpdateOpacity(); }
  void UpdateDepth(DepthPosition pos);
  // The spiral parameters into the spiral material, when the layer has made one; otherwise they
  // take effect when the effect is next applied.
  void UpdateSpiralParameters();
  void SetVolume(float volume);
  void UpdateMuteState(bool playAudio);
  void ConvertToRelativePaths(const std::string& savePath);
  void ConvertToAbsolutePaths(const std::string& savePath);

  // Settings fields, written by the media panel and saved with the layer set.
  engine::Ref<engine::Canvas> _canvas;
  engine::Ref<engine::GameObject> _targetLayer;
  DepthPosition _depthPos = DepthPosition::Top;
  bool _playImages = true;
  std::string _mediaPath;
  float _minOpacity = 0;
  float _maxOpacity = 1;
  float _imageDisplayMinLength = 5;
  float _imageDisplayMaxLength = 10;
  float _gifFrameRate = 0.03f;
  ResizeType _resizeType = ResizeType::Fit;
  VideoPlayType _videoPlayType = VideoPlayType::FromStart;
  bool _playAudio = true;
  float _minVolume = 0.5f;
  float _maxVolume = 1;
  MediaType _mediaType = MediaType::Image;
  bool _useSpiralEffect = false;
  float _spiralStrength = 1;
  float _spiralTightness = 3.7f;
  float _spiralTimeScale = 0.5f;

  // Run state, read by tests and the editor.
  const std::vector<std::string>& FileList() const { return _fileList; }
  const std::string& CurrentImage() const { return _currentImage; }
  float TimeSinceLastCycle() const { return _timeSinceLastCycle; }
  float TimeNextCycle() const { return _timeNextCycle; }
  bool VideoPreparing() const { return _videoPreparing; }
  float VideoLength() const { return _videoLength; }
  float CurrentVolume() const { return _currentVolume; }
  engine::GameObject* ImageObject() const { return _imageObject.get(); }
  engine::RawImage* DisplayImage() const { return _displayImage.get(); }
  playback::AudioSource* GetAudioSource() const { return _audioSource.get(); }
  playback::VideoPlayer* GetVideoPlayer() const { return _videoPlayer.get(); }
  render::TextureId RenderTexture() const { return _renderTexture; }
  const std::vector<GifFrame>& CurrentGifFrames() const { return _currentGifFrames; }
  render::MaterialId SpiralMaterial() const { return _spiralMaterial; }
  bool CycleRunning() const { return IsRoutineRunning(_cycleRoutine); }

  const engine::FieldTable& Fields() const override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnLayerEnabled() override;
  void OnLayerDisabled() override;
  void OnLayerDestroyed() override;

 private:
  // Set-up and cycle (media_layer.cpp).
  void InitLayer();
  void ResetDurationValues();
  void InitDurationValues();
  std::vector<std::string> GetFilesFromDirectory(const std::string& path);
  void StartCycle();
  // Stops what plays and starts `item` for a show time of its own; the item it replaces becomes
  // the previous one.
  void SwitchTo(std::string item);
  void EndItemRoutines();
  void ClearPicture();
  engine::Routine CycleImages();
  void OnErrorReceived(playback::VideoPlayer& source, const std::string& message);
  // A failed item: logs `message` and returns the back-off wait (0 while the folder holds an
  // item that has not failed in this run). MoveOnAfterFailure then starts the next item at
  // once when `now`, else leaves it to the show time, but never sooner than the wait.
  double ItemFailed(const std::string& message);
  void MoveOnAfterFailure(double wait, bool now);
  void PlayAudioWithVolume();

  // Presentation (media_layer_present.cpp).
  void InitializeSpiralEffect();
  render::Renderer* Renderer() const;
  void ShowTexture(render::TextureId texture);
  render::TextureId ShownTexture() const;
  void ReleaseShownTexture();
  void ReleaseGifFrames();

  // Picture loaders (media_layer_pictures.cpp).
  engine::Routine LoadImage(std::string path);
  void LoadImageData(const std::vector<std::uint8_t>& fileData, const std::string& nameHint);
  void StartGif(std::vector<GifFrame> frames);
  engine::Routine PlayGif(std::vector<GifFrame> gifFrames);

  // Video and audio loaders (media_layer_playback.cpp).
  engine::Routine LoadVideo(std::string path);
  engine::Routine LoadAudio(std::string path);
  engine::Routine WaitForVideoEnd();
  engine::Routine StopVideoAfterDuration(float duration);
  engine::Routine WaitForAudioEnd();
  engine::Routine StopAudioAfterDuration(float duration);

  std::vector<std::string> _fileList;
  engine::Ref<engine::RawImage> _displayImage;
  engine::Ref<engine::GameObject> _imageObject;
  engine::Ref<playback::VideoPlayer> _videoPlayer;
  engine::Ref<playback::AudioSource> _audioSource;
  render::TextureId _renderTexture;
  bool _videoPreparing = false;
  bool _audioLoading = false;  // a FullLength audio item waits for its clip: the timer holds
  std::optional<std::string> _prevFile;
  float _timeSinceLastCycle = 0;
  float _timeNextCycle = 0;
  std::string _currentImage;
  // The current item while a save has it emptied for the file; given back after the save.
  std::optional<std::string> _currentImageBeforeSave;
  float _videoLength = 0;
  float _currentVolume = 0;
  engine::RoutineHandle _currentGifCoroutine;
  std::vector<GifFrame> _currentGifFrames;
  std::shared_ptr<GifPictures> _gifPictures;  // decodes the current GIF's frames as they are due
  // Each layer makes its own spiral material; it is never saved nor shared with a copy.
  render::MaterialId _spiralMaterial;

  engine::RoutineHandle _cycleRoutine;
  engine::RoutineHandle _imageLoad;   // the picture loader of the current item
  engine::RoutineHandle _mediaLoad;   // a video or audio load still waiting
  engine::RoutineHandle _endWatcher;  // the current item's end watcher
  bool _started = false;  // set after InitLayer: the set-up's own listing starts no cycle
  int _errorSubscription = 0;
  FailureBackoff _backoff;
  double _retryNotBefore = 0;  // frame clock; the cycle timer starts no item before it
};

}  // namespace strata::layers
