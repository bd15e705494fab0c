// MediaLayer: field table, set-up, file list, the choice of items, the cycle timer, show
// times, volume, play type and switching on and off.
#include "layers/media_layer.h"

#include <filesystem>
#include <utility>
#include <fmt/format.h>

#include "base/log.h"
#include "engine/random.h"
#include "layers/depth_planes.h"
#include "layers/media_rules.h"

namespace strata::layers {

using engine::Ref;
namespace rules = media_rules;

MediaLayer::~MediaLayer() = default;

// The table holds member pointers and no values, so one static table serves every MediaLayer. The
// fields of the base class come first through Inherit.
const engine::FieldTable& MediaLayer::Fields() const {
  using engine::Persist;
  static const engine::FieldTable table =
      engine::FieldTableBuilder<MediaLayer>()
          .Inherit(BaseFields())
          .Field("_canvas", &MediaLayer::_canvas)
          .Field("_targetLayer", &MediaLayer::_targetLayer)
          .Field("_depthPos", &MediaLayer::_depthPos)
          .Field("_playImages", &MediaLayer::_playImages)
          .Field("_mediaPath", &MediaLayer::_mediaPath)
          .Field("_minOpacity", &MediaLayer::_minOpacity).Range(0, 1)
          .Field("_maxOpacity", &MediaLayer::_maxOpacity).Range(0, 1)
          .Field("_imageDisplayMinLength", &MediaLayer::_imageDisplayMinLength).Range(0, 3600)
          .Field("_imageDisplayMaxLength", &MediaLayer::_imageDisplayMaxLength).Range(0, 3600)
          .Field("_gifFrameRate", &MediaLayer::_gifFrameRate).Range(0.01, 30)
          .Field("_resizeType", &MediaLayer::_resizeType)
          .Field("_videoPlayType", &MediaLayer::_videoPlayType)
          .Field("_playAudio", &MediaLayer::_playAudio)
          .Field("_minVolume", &MediaLayer::_minVolume).Range(0, 1)
          .Field("_maxVolume", &MediaLayer::_maxVolume).Range(0, 1)
          .Field("_mediaType", &MediaLayer::_mediaType)
          .Field("_audioSource", &MediaLayer::_audioSource)
          .Field("_timeSinceLastCycle", &MediaLayer::_timeSinceLastCycle)
          .Field("_timeNextCycle", &MediaLayer::_timeNextCycle)
          .Field("_currentImage", &MediaLayer::_currentImage)
          .Field("_videoLength", &MediaLayer::_videoLength)
          .Field("_currentVolume", &MediaLayer::_currentVolume)
          .Field("_useSpiralEffect", &MediaLayer::_useSpiralEffect)
          .Field("_spiralStrength", &MediaLayer::_spiralStrength).Range(0, 10)
          .Field("_spiralTightness", &MediaLayer::_spiralTightness).Range(0.1, 10)
          .Field("_spiralTimeScale", &MediaLayer::_spiralTimeScale).Range(0, 2)
          .Build();
  return table;
}

// Set-up -------------------------------------------------------------------------------------

void MediaLayer::Start() {
  // The type is set to Media whatever the field held before.
  _layerType = LayerTypes::Media;
  if (!_canvas)
    if (auto* obj = GetScene().FindWithTag("MainCanvas")) _canvas = Ref<engine::Canvas>(obj->GetComponent<engine::Canvas>());
  InitLayer();
  // Set only after InitLayer, so that the LoadImages call inside it does not take the first read
  // of the folder for a later change and start the cycle.
  _started = true;
  if (auto* picture = _imageObject.get()) picture->SetActive(false);
}

// Reads the folder, builds the picture object, prepares both players and starts a first item. The
// parent is _targetLayer when set, otherwise the plane for _depthPos. With neither, it returns
// early and _imageObject stays unset, which makes OnLayerEnabled do nothing.
void MediaLayer::InitLayer() {
  LoadImages();
  auto& scene = GetScene();
  engine::GameObject* parent = _targetLayer.get();
  if (!parent) {
    parent = DepthPlanes::Find(scene, _depthPos);
  }
  if (!parent) {
    base::LogError("Media layer '" + _layerName + "' has no depth plane to show its picture on");
    return;
  }
  auto* picture = scene.CreateObject("[MediaLayer]" + _layerName, parent);
  auto* rect = picture->AddComponent<engine::RectTransform>();
  if (_resizeType == ResizeType::Stretch) rect->Stretch();
  rect->anchoredPosition = {0, 0};
  rect->localScale = {1, 1, 1};
  auto* image = picture->AddComponent<engine::RawImage>();
  image->raycastTarget = false;
  _imageObject = Ref<engine::GameObject>(picture);
  _displayImage = Ref<engine::RawImage>(image);

  // A player or audio source already on the object is reused, so set-up does not add a second one.
  auto* player = Object().GetComponent<playback::VideoPlayer>();
  if (!player) player = Object().AddComponent<playback::VideoPlayer>();
  _videoPlayer = Ref<playback::VideoPlayer>(player);
  // The handler captures this layer, so the subscription is kept in a member and must not outlive
  // it.
  _errorSubscription = player->errorReceived.Subscribe(
      [this](playback::VideoPlayer& source, const std::string& message) { OnErrorReceived(source, message); });
  auto* source = Object().GetComponent<playback::AudioSource>();
  if (!source) source = Object().AddComponent<playback::AudioSource>();
  _audioSource = Ref<playback::AudioSource>(source);

  // Video frames go to this texture, which is also what the picture shows until an item replaces
  // it. Without a renderer both steps are skipped.
  if (auto* renderer = Renderer()) {
    _renderTexture = renderer->CreateRenderTexture(1920, 1080);
    player->targetTexture = _renderTexture.value;
    ShowTexture(_renderTexture);
  }
  player->playOnAwake = false;
  // Neither player loops, because the cycle decides when an item gives way to the next.
  player->SetLooping(false);
  player->SetTargetAudioSource(0, source);
  player->skipOnDrop = true;
  source->playOnAwake = false;
  source->SetLoop(false);

  SetVolume();
  ResetDurationValues();
  // A layer with no playable file switches itself off; an enabled one begins with a random item.
  if (_fileList.empty()) {
    SetLayerEnabled(false);
  } else if (_layerEnabled) {
    // A layer switched off before its start neither shows nor plays anything until it is on.
    _currentImage = _fileList[static_cast<size_t>(scene.GetRandom().Below(static_cast<int>(_fileList.size())))];
    PlayImage();
  }
  if (auto* p = _imageObject.get()) p->SetActive(false);
}

// File list ----------------------------------------------------------------------------------

void MediaLayer::LoadImages() {
  // The list, the run of failures and the retry wait belong to the folder read before, so they are
  // reset first, even when the path is now empty.
  _fileList.clear();
  _backoff.Reset();
  _retryNotBefore = 0;
  if (_mediaPath.empty()) return;
  for (auto& path : GetFilesFromDirectory(_mediaPath))
    if (rules::IsMediaFile(path)) _fileList.push_back(path);
  base::LogInfo(fmt::format("Found {0} valid media files in folder '{1}'", _fileList.size(), _mediaPath));
  // A folder that fills again (a path edited in the panel) gets an enabled layer cycling again.
  if (_started && _layerEnabled && !_fileList.empty() && _imageObject && Object().ActiveInHierarchy() && !CycleRunning())
    StartCycle();
}

// Lists the regular files directly in the folder, without entering subfolders and in no guaranteed
// order. If reading fails midway, the files found so far are dropped and the result is empty.
std::vector<std::string> MediaLayer::GetFilesFromDirectory(const std::string& path) {
  // The in-app browser's storage-access mode is off on this platform: every folder is a path.
  std::vector<std::string> out;
  // The overloads taking an error code report a missing or unreadable folder through ec instead of
  // throwing.
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // A separate code for each file: an entry whose type cannot be read is skipped, without ending
    // the loop or counting as a folder error.
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) out.push_back(it->path().string());
  }
  if (ec) {
    base::LogError("Error getting files from directory: " + ec.message() + ": " + base::RedactUrl(path));
    return {};
  }
  return out;
}

// Items --------------------------------------------------------------------------------------

void MediaLayer::PlayNext() {
  // The pick is random over the whole list, so the current item can come up again, and with a
  // single file it always does.
  if (_fileList.empty()) return;
  SwitchTo(_fileList[static_cast<size_t>(GetScene().GetRandom().Below(static_cast<int>(_fileList.size())))]);
}

void MediaLayer::PlayPrev() {
  // The previous item comes back at once for a show time of its own; Left again returns to the
  // item it replaced.
  if (!_prevFile || _fileList.empty()) return;
  // Passed by value because SwitchTo overwrites _prevFile; a reference to it would change during
  // the switch.
  SwitchTo(*_prevFile);
}

// Shared path for moving in either direction: stop what plays, swap the items, restart the timer
// and play.
void MediaLayer::SwitchTo(std::string item) {
  if (auto* player = _videoPlayer.get(); player && player->IsPlaying()) player->Stop();
  if (auto* source = _audioSource.get(); source && source->IsPlaying()) source->Stop();
  // The replaced item becomes the previous one. With B shown and A before it, Left shows A and
  // remembers B, and Left again shows B.
  _prevFile = std::exchange(_currentImage, std::move(item));
  _timeSinceLastCycle = 0;
  ResetDurationValues();
  PlayImage();
}

// Ends the routines that belong to the current item, so that none of them acts on the one that
// follows. The cycle routine is left running.
void MediaLayer::EndItemRoutines() {
  StopRoutine(_currentGifCoroutine);
  _currentGifCoroutine = {};
  StopRoutine(_endWatcher);
  _endWatcher = {};
  // A load stopped midway cannot clear its own flag, and CycleImages does not count time while
  // either flag is set.
  if (IsRoutineRunning(_mediaLoad)) _videoPreparing = _audioLoading = false;
  StopRoutine(_mediaLoad);  // an audio load's request goes with it
  _mediaLoad = {};
  // A picture download still waiting belongs to the item before: its reply must not land.
  StopRoutine(_imageLoad);
  _imageLoad = {};
}

// Starts _currentImage according to its format: audio is tested first, then video, and the rest is
// loaded as a picture, animated or still. The loads run as routines, so the item may appear only
// after this returns.
void MediaLayer::PlayImage() {
  if (_fileList.empty()) {
    base::LogWarning("No files to play");
    return;
  }
  // Comes before the enabled test, so a switched-off layer also drops the routines of its former
  // item.
  EndItemRoutines();
  if (!_layerEnabled) return;  // a switched-off layer neither shows nor plays
  const std::string path = _currentImage;
  if (rules::IsAudioFormat(path)) {
    ClearPicture();
    if (auto* player = _videoPlayer.get(); player && player->IsPlaying()) player->Stop();
    _mediaType = MediaType::Audio;
    _mediaLoad = StartRoutine(LoadAudio(path), "LoadAudio");
  } else if (rules::IsVideoFormat(path)) {
    ClearPicture();
    _mediaType = MediaType::Video;
    _mediaLoad = StartRoutine(LoadVideo(path), "LoadVideo");
  } else {
    _mediaType = rules::IsAnimatedFormat(path) ? MediaType::Gif : MediaType::Image;
    if (auto* player = _videoPlayer.get(); player && player->IsPlaying()) player->Stop();
    if (auto* source = _audioSource.get(); source && source->IsPlaying()) source->Stop();
    // A still picture on FullLength has no length of its own: it shows for a random time.
    if (_mediaType == MediaType::Image && _videoPlayType == VideoPlayType::FullLength)
      _timeNextCycle = GetScene().GetRandom().Range(_imageDisplayMinLength, _imageDisplayMaxLength);
    _imageLoad = StartRoutine(LoadImage(path), "LoadImage");
  }
}

// Gives up the last picture's textures and empties the display, so that no earlier picture remains
// while audio or video loads.
void MediaLayer::ClearPicture() {
  ReleaseShownTexture();
  ReleaseGifFrames();
  ShowTexture({});
}

// Cycle --------------------------------------------------------------------------------------

void MediaLayer::StartCycle() {
  // One cycle at a time: a second one would advance the same timer twice as fast.
  StopRoutine("CycleImages");
  _cycleRoutine = StartRoutine(CycleImages(), "CycleImages");
}

// Adds up frame time and moves on when the show time is reached. The routine ends by itself once
// the layer is off, _playImages is false or the list is empty, so StartCycle has to be called to
// resume.
engine::Routine MediaLayer::CycleImages() {
  while (_playImages && _layerEnabled && !_fileList.empty()) {
    // Loading time does not count as show time.
    if (!_videoPreparing && !_audioLoading) {
      _timeSinceLastCycle += GetScene().DeltaTime();
      // Both conditions must hold: with a show time of 5 seconds reached but a retry wait still
      // open, the item stays until the wait is over.
      if (_timeSinceLastCycle >= _timeNextCycle && GetScene().FrameTimeSeconds() >= _retryNotBefore) PlayNext();
    }
    co_await engine::NextFrame();
  }
}

// Draws new values for the next item. Under FullLength the show time is left alone, since it
// depends on the item: PlayAudioWithVolume takes it from the clip, and PlayImage draws one for a
// still picture.
void MediaLayer::ResetDurationValues() {
  auto& random = GetScene().GetRandom();
  if (_videoPlayType != VideoPlayType::FullLength)
    _timeNextCycle = random.Range(_imageDisplayMinLength, _imageDisplayMaxLength);
  _timeSinceLastCycle = 0;
  UpdateOpacity();
  SetVolume();
}

// Unlike ResetDurationValues, this sets the show time to 0 under FullLength and leaves opacity and
// volume alone. OnLayerEnabled calls it before PlayImage, so a time that PlayImage draws replaces
// the 0.
void MediaLayer::InitDurationValues() {
  _timeNextCycle = _videoPlayType != VideoPlayType::FullLength
                       ? GetScene().GetRandom().Range(_imageDisplayMinLength, _imageDisplayMaxLength)
                       : 0;
  _timeSinceLastCycle = 0;
}

// Routes the player's sound through the audio source if that is not yet so, then draws a new
// volume between the limits, or 0 when audio is off.
void MediaLayer::SetVolume() {
  auto* player = _videoPlayer.get();
  if (player && !player->RoutesToAudioSource()) player->SetTargetAudioSource(0, _audioSource.get());
  SetVolume(_playAudio ? GetScene().GetRandom().Range(_minVolume, _maxVolume) : 0.0f);
}

// Plays the loaded clip from a start point and for a time that depend on the play type; without a
// clip nothing happens.
void MediaLayer::PlayAudioWithVolume() {
  auto* source = _audioSource.get();
  if (!source || !source->Clip()) return;
  auto& random = GetScene().GetRandom();
  float v = _playAudio ? random.Range(_minVolume, _maxVolume) : 0.0f;
  // A clip ready to play counts as success and ends the run of failures.
  _backoff.Reset();
  base::LogInfo(fmt::format("Playing audio with volume: {0} {1} {2} {3}", v, base::BoolText(_playAudio), _minVolume,
                            _maxVolume));
  source->SetVolume(v);
  double length = source->Clip()->Length();
  if (_videoPlayType == VideoPlayType::FullLength) {
    source->PlayFrom(0);
    _timeNextCycle = static_cast<float>(length);
    _endWatcher = StartRoutine(WaitForAudioEnd(), "WaitForAudioEnd");
    return;
  }
  double startAt = 0;
  // The latest start leaves room for the longest show time: a 100 second clip with a maximum of 20
  // starts between 0 and 80. A clip shorter than the maximum starts at 0.
  if (_videoPlayType == VideoPlayType::RandomizedStart)
    startAt = random.Range(0, static_cast<float>(std::max(0.0, length - _imageDisplayMaxLength)));
  source->PlayFrom(startAt);
  // The same length drives the cycle timer and the routine that stops the sound, so the two agree.
  float d = random.Range(_imageDisplayMinLength, _imageDisplayMaxLength);
  _timeNextCycle = d;
  _endWatcher = StartRoutine(StopAudioAfterDuration(d), "StopAudioAfterDuration");
}

// The type is stored first because the calls below read it. The current item is then started again
// under the new type; with no item chosen yet, PlayImage is skipped.
void MediaLayer::SetVideoPlayType(VideoPlayType type) {
  _videoPlayType = type;
  if (auto* player = _videoPlayer.get(); player && player->IsPlaying()) player->Stop();
  if (IsRoutineRunning(_currentGifCoroutine)) StopRoutine(_currentGifCoroutine);
  _currentGifCoroutine = {};
  if (auto* source = _audioSource.get(); source && source->Clip()) {
    source->Stop();
    PlayAudioWithVolume();
  }
  if (!_currentImage.empty()) PlayImage();
}

void MediaLayer::OnErrorReceived(playback::VideoPlayer& /*source*/, const std::string& message) {
  MoveOnAfterFailure(ItemFailed("Video playback error: " + message), true);
}

// Records the failure and logs it, but does not switch items; the returned wait is meant for
// MoveOnAfterFailure.
double MediaLayer::ItemFailed(const std::string& message) {
  const double wait = _backoff.Failed(_currentImage, message, _fileList.size());
  base::LogError(_backoff.Line());
  return wait;
}

// A wait of 0 means some item has not failed in this run, so the next one may be tried at once.
// The flag tells whether the current item is to be left now or may keep its show time.
void MediaLayer::MoveOnAfterFailure(double wait, bool now) {
  if (wait <= 0) {
    if (now) PlayNext();
    return;
  }
  // Every item failed in a row: the cycle timer makes the next attempt, after the wait.
  _retryNotBefore = GetScene().FrameTimeSeconds() + wait;
  // With a wait of 4 seconds the timer restarts at 0 and is due at 4, in step with
  // _retryNotBefore. Without the flag, only the earliest time for the next switch is set.
  if (now) {
    _timeSinceLastCycle = 0;
    _timeNextCycle = static_cast<float>(wait);
  }
}

// Switching ----------------------------------------------------------------------------------

void MediaLayer::OnLayerEnabled() {
  // Before set-up there is no picture object; InitLayer itself plays the first item of a layer
  // enabled by then.
  if (!_imageObject) return;
  InitDurationValues();
  if (!_fileList.empty()) {
    _imageObject->SetActive(true);
    _currentImage = _fileList[static_cast<size_t>(GetScene().GetRandom().Below(static_cast<int>(_fileList.size())))];
    PlayImage();
    StartCycle();
  } else {
    base::LogWarning("No media files available in folder '" + _mediaPath + "'. Layer will remain disabled.");
    SetLayerEnabled(false);
  }
}

// Frees the animation frames, stops both players, hides the picture and ends the layer's routines,
// the cycle included.
void MediaLayer::OnLayerDisabled() {
  ReleaseGifFrames();
  StopRoutine(_currentGifCoroutine);
  _currentGifCoroutine = {};
  if (auto* player = _videoPlayer.get()) player->Stop();
  if (auto* source = _audioSource.get()) source->Stop();
  if (auto* picture = _imageObject.get()) picture->SetActive(false);
  StopAllRoutines();
  // The stopped loads can no longer clear these flags, and a flag left set would hold up the cycle
  // after the layer is enabled again.
  _videoPreparing = _audioLoading = false;
  _imageLoad = _mediaLoad = _endWatcher = _cycleRoutine = {};
}

// The picture returns only if the layer is switched on. StartCycle needs no such test, since
// CycleImages ends at once for a layer that is off or has no files.
void MediaLayer::OnEnable() {
  if (_displayImage && _imageObject && _layerEnabled) _imageObject->SetActive(true);
  StartCycle();
}

// Leaves _layerEnabled and the timer as they are, so OnEnable can show the picture again and the
// cycle counts on from where it stood.
void MediaLayer::OnDisable() {
  if (_displayImage && _imageObject) _imageObject->SetActive(false);
  StopRoutine("CycleImages");
}

}  // namespace strata::layers
