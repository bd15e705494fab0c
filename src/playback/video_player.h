// The video player component: plays a file or address into a render texture and routes its
// sound to an audio source. The decoding engine behind it is a VideoBackend made by the factory
// among the scene's backends (FFmpeg in the program, a scripted fake in tests); without one the
// player never prepares. Errors arrive through `errorReceived` on a later frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/scene.h"
#include "playback/audio_source.h"
#include "video/picture.h"

namespace strata::playback {

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  virtual void SetUrl(std::string url) = 0;
  virtual void Prepare() = 0;
  virtual bool IsPrepared() const = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  virtual double Time() const = 0;
  virtual void Seek(double seconds) = 0;
  virtual void SetLoop(bool loop) = 0;
  virtual double Length() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetVolume(float volume) = 0;
  // Once per frame: hands the newest frame and any error to the callbacks below.
  virtual void Update() = 0;
  // Frames handed to onFrame, and frames passed over as late, since the backend was made.
  virtual std::uint64_t FramesShown() const { return 0; }
  virtual std::uint64_t FramesDropped() const { return 0; }

  std::function<void(const std::string& message)> onError;
  // RGBA, or YUV planes that the renderer turns into colour.
  std::function<void(const video::Picture& picture)> onFrame;
  // Decoded sound as interleaved float stereo at `audioRate`; returns the frames taken.
  std::function<std::size_t(const float* interleaved, std::size_t frames)> onAudio;
  int audioRate = 48000;
};

using VideoBackendFactory = std::function<std::unique_ptr<VideoBackend>()>;

class VideoPlayer : public engine::Component {
  STRATA_COMPONENT(VideoPlayer)
 public:
  ~VideoPlayer() override;

  std::string url;
  bool playOnAwake = false;
  bool isLooping = false;
  bool skipOnDrop = true;
  // Where frames go: a render texture of the scene's renderer (0: none).
  std::uint32_t targetTexture = 0;

  void Prepare();
  bool IsPrepared() const { return backend_ && backend_->IsPrepared(); }
  void Play();
  void Stop();
  bool IsPlaying() const { return backend_ && backend_->IsPlaying(); }
  double Time() const { return backend_ ? backend_->Time() : 0; }
  void Seek(double seconds);
  void SetLooping(bool on);
  double Length() const { return backend_ ? backend_->Length() : 0; }
  int Width() const { return backend_ ? backend_->Width() : 0; }
  int Height() const { return backend_ ? backend_->Height() : 0; }
  std::uint64_t FramesShown() const { return backend_ ? backend_->FramesShown() : 0; }
  std::uint64_t FramesDropped() const { return backend_ ? backend_->FramesDropped() : 0; }

  // Sound routing: track 0 goes to `source`.
  void SetTargetAudioSource(int track, AudioSource* source);
  bool RoutesToAudioSource() const { return routesToSource_; }
  AudioSource* TargetAudioSource() const { return audioTarget_.get(); }
  void SetDirectAudioVolume(int track, float volume);
  float TrackVolume() const { return trackVolume_; }

  engine::Event<VideoPlayer&, const std::string&> errorReceived;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  const engine::FieldTable& Fields() const override;

 private:
  void ConnectAudio();
  std::unique_ptr<VideoBackend> backend_;
  engine::Ref<AudioSource> audioTarget_;
  bool routesToSource_ = false;
  float trackVolume_ = 1;
  audio::StreamId stream_;
  audio::Mixer* streamMixer_ = nullptr;
};

}  // namespace strata::playback
