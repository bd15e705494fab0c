// MediaLayer: the video loader with its render-texture sizing and play types, the audio loader,
// and the end watchers that move the layer on half a second before a video's end.
#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "base/log.h"
#include "engine/random.h"
#include "layers/media_layer.h"
#include "layers/media_rules.h"
#include "net/get_with_cap.h"
#include "net/http_client.h"
#include "video/audio_file_decoder.h"

namespace strata::layers {

namespace {

constexpr std::size_t kMaxRemoteAudioBytes = 256u << 20;

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Decodes run at most two at a time over all layers, so items that change every frame cannot
// pile up threads; a load waits for a free slot before it starts one.
std::atomic<int> gActiveDecodes{0};
constexpr int kMaxActiveDecodes = 2;

// An audio decode on a thread of its own; the routine polls Done() once per frame. The routine
// owns the job: when it is stopped (a new item, the layer switched off or destroyed) the job
// cancels the decode and waits for its thread, so no decode outlives its layer.
class AudioDecodeJob {
 public:
  using Work = std::function<base::Result<video::DecodedAudio>(const std::atomic<bool>& cancel)>;
  explicit AudioDecodeJob(Work work) {
    gActiveDecodes.fetch_add(1);
    thread_ = std::thread([this, work = std::move(work)] {
      result_ = work(cancel_);
      done_.store(true, std::memory_order_release);
      gActiveDecodes.fetch_sub(1);
    });
  }
  ~AudioDecodeJob() {
    cancel_.store(true, std::memory_order_relaxed);
    thread_.join();
  }
  AudioDecodeJob(const AudioDecodeJob&) = delete;
  AudioDecodeJob& operator=(const AudioDecodeJob&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  base::Result<video::DecodedAudio>& Result() { return result_; }  // once Done

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  base::Result<video::DecodedAudio> result_ = base::Fail("not decoded");
  std::thread thread_;
};

}  // namespace

engine::Routine MediaLayer::LoadVideo(std::string path) {
  auto* player = _videoPlayer.get();
  if (!player) co_return;
  _videoPreparing = true;
  if (auto* picture = _imageObject.get()) picture->SetActive(true);
  player->Stop();
  player->targetTexture = 0;
  // The video's sound replaces an audio item's clip on the source.
  if (auto* source = _audioSource.get(); source && source->Clip()) {
    source->Stop();
    source->Clip()->Release();
    source->SetClip(nullptr);
  }
  const bool remote = path.rfind("http", 0) == 0;
  if (!remote && !media_rules::FileExists(path)) {
    _videoPreparing = false;
    MoveOnAfterFailure(ItemFailed("Video file not found: " + path), false);
    co_return;
  }
  if (auto* renderer = Renderer(); renderer && _renderTexture) {
    if (ShownTexture() == _renderTexture) ShowTexture({});
    renderer->ReleaseTexture(_renderTexture);
    _renderTexture = {};
  }
  player->playOnAwake = false;
  player->SetTargetAudioSource(0, _audioSource.get());
  player->url = path;  // local files are opened by path
  player->Prepare();
  auto prepared = [player] { return player->IsPrepared(); };
  co_await engine::WaitUntil(prepared);

  const int w = player->Width(), h = player->Height();
  engine::Rect canvas = _canvas ? _canvas->rect : engine::Rect{0, 0, 1920, 1080};
  const double W = canvas.width, H = canvas.height;
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
    // An audio-only file has no picture to show: a failed load, and the layer moves on.
    _videoPreparing = false;
    player->Stop();
    MoveOnAfterFailure(ItemFailed(fmt::format("Video has no picture ({}x{}): {}", w, h, path)), true);
    co_return;
  }
  const double A = static_cast<double>(w) / h, C = W / H;
  int rw = RoundHalfEven(W), rh = RoundHalfEven(H);
  bool stretch = false, centred = true;
  switch (_resizeType) {
    case ResizeType::Stretch: stretch = true; break;
    case ResizeType::Fit:
      if (C < A) rw = RoundHalfEven(W), rh = RoundHalfEven(W / A);
      else rw = RoundHalfEven(H * A), rh = RoundHalfEven(H);
      break;
    case ResizeType::Fill:
      if (C < A) rw = RoundHalfEven(H * A), rh = RoundHalfEven(H);
      else rw = RoundHalfEven(W), rh = RoundHalfEven(W / A);
      break;
    case ResizeType::ActualSize: rw = w, rh = h; break;
    default: centred = false; break;
  }
  if (auto* image = _displayImage.get()) {
    if (auto* rect = image->Object().GetComponent<engine::RectTransform>()) {
      if (stretch) {
        rect->Stretch();
      } else if (centred) {
        rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
        rect->sizeDelta = {static_cast<float>(rw), static_cast<float>(rh)};
        rect->anchoredPosition = {0, 0};
      }
    }
  }
  if (auto* renderer = Renderer()) {
    _renderTexture = renderer->CreateRenderTexture(std::max(rw, 1), std::max(rh, 1));
    player->targetTexture = _renderTexture.value;
    ShowTexture(_renderTexture);
  }
  _videoLength = static_cast<float>(player->Length());
  if (auto* source = _audioSource.get()) {
    source->playOnAwake = false;
    source->SetLoop(false);
  }
  auto& random = GetScene().GetRandom();
  if (_videoPlayType == VideoPlayType::FullLength) {
    player->SetLooping(false);
    player->Seek(0);
    _timeNextCycle = _videoLength;
    player->Play();
    _videoPreparing = false;
    _backoff.Reset();
    _endWatcher = StartRoutine(WaitForVideoEnd(), "WaitForVideoEnd");
    co_return;
  }
  if (_videoPlayType == VideoPlayType::RandomizedStart)
    player->Seek(random.Range(0, std::max(0.0f, _videoLength - _imageDisplayMaxLength)));
  else
    player->Seek(0);
  float showTime = random.Range(_imageDisplayMinLength, _imageDisplayMaxLength);
  _timeNextCycle = showTime;
  player->SetLooping(_videoLength < showTime);
  player->Play();
  _videoPreparing = false;
  _backoff.Reset();
  _endWatcher = StartRoutine(StopVideoAfterDuration(showTime), "StopVideoAfterDuration");
}

engine::Routine MediaLayer::WaitForVideoEnd() {
  for (;;) {
    auto* player = _videoPlayer.get();
    if (!player || !player->IsPlaying() || player->Time() >= _videoLength - 0.5) break;
    co_await engine::NextFrame();
  }
  PlayNext();
}

engine::Routine MediaLayer::StopVideoAfterDuration(float duration) {
  const double startTime = GetScene().FrameTimeSeconds();
  for (;;) {
    auto* player = _videoPlayer.get();
    if (!player || !player->IsPlaying() || GetScene().FrameTimeSeconds() - startTime >= duration - 0.5) break;
    co_await engine::NextFrame();
  }
  PlayNext();
}

engine::Routine MediaLayer::LoadAudio(std::string path) {
  auto* source = _audioSource.get();
  if (!source) {
    base::LogError("No AudioSource component found");
    co_return;
  }
  if (auto* picture = _imageObject.get()) picture->SetActive(false);
  if (auto* player = _videoPlayer.get(); player && player->IsPlaying()) player->Stop();
  // On FullLength the show time is the clip's length, known once it is decoded: until then the
  // cycle timer stands still, or a show time of 0 would replace the item every frame.
  _audioLoading = _videoPlayType == VideoPlayType::FullLength;
  struct ReleaseHold {
    bool* flag;
    ~ReleaseHold() { *flag = false; }  // on every way out, a stop included
  } hold{&_audioLoading};

  std::unique_ptr<AudioDecodeJob> job;
  auto slotFree = [] { return gActiveDecodes.load() < kMaxActiveDecodes; };
  if (path.rfind("http", 0) == 0) {
    auto* client = GetScene().Backends().Find<net::HttpClient>();
    if (!client) {
      MoveOnAfterFailure(ItemFailed("Failed to load audio: no HTTP client"), false);
      co_return;
    }
    net::GetWithCap fetch(*client, path, kMaxRemoteAudioBytes);  // released with this routine
    auto request = co_await fetch;
    if (!request->Succeeded()) {
      MoveOnAfterFailure(ItemFailed("Failed to load audio: " + request->ErrorText()), false);
      co_return;
    }
    if (!slotFree()) co_await engine::WaitUntil(slotFree);
    job = std::make_unique<AudioDecodeJob>([bytes = request->Bytes(), path](const std::atomic<bool>& cancel) mutable {
      return video::DecodeAudioBytes(std::move(bytes), path, &cancel);
    });
  } else {
    if (!media_rules::FileExists(path)) {
      MoveOnAfterFailure(ItemFailed("Audio file not found: " + path), false);
      co_return;
    }
    if (!slotFree()) co_await engine::WaitUntil(slotFree);
    job = std::make_unique<AudioDecodeJob>(
        [path](const std::atomic<bool>& cancel) { return video::DecodeAudioFile(path, &cancel); });
  }
  auto decoded = [decode = job.get()] { return decode->Done(); };
  co_await engine::WaitUntil(decoded);
  _audioLoading = false;
  if (!job->Result()) {
    MoveOnAfterFailure(ItemFailed("Failed to load audio: " + job->Result().error()), false);
    co_return;
  }
  source = _audioSource.get();
  if (!source) co_return;
  auto& pcm = *job->Result();
  auto clip = playback::AudioClip::FromPcm(source->Mixer(), std::move(pcm.interleaved), pcm.channels, pcm.sampleRate);
  if (auto old = source->Clip()) old->Release();
  source->SetClip(std::move(clip));
  PlayAudioWithVolume();
}

engine::Routine MediaLayer::WaitForAudioEnd() {
  for (;;) {
    auto* source = _audioSource.get();
    if (!source || !source->IsPlaying()) break;
    co_await engine::NextFrame();
  }
  PlayNext();
}

engine::Routine MediaLayer::StopAudioAfterDuration(float duration) {
  co_await engine::WaitSeconds(duration);
  auto* source = _audioSource.get();
  if (source && source->IsPlaying()) {
    source->Stop();
    PlayNext();
  }
}

}  // namespace strata::layers
