#include "recording/video_recorder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "audio/mixer.h"
#include "base/log.h"
#include "render/renderer.h"

namespace strata::recording {

namespace {

// A frame drawn up to this much before its slot's time still counts for it, so frames paced
// at exactly the frame rate do not slip a slot through rounding.
constexpr engine::Nanos kSlotTolerance = 1'000'000;  // 1 ms
constexpr size_t kAudioChunkFrames = 4096;

}  // namespace

int64_t VideoRecorder::SlotAt(engine::Nanos time) const {
  const engine::Nanos elapsed = std::max<engine::Nanos>(0, time - startTime_) + kSlotTolerance;
  return static_cast<int64_t>((static_cast<__int128>(elapsed) * frameRate) / engine::kNanosPerSecond);
}

engine::Nanos VideoRecorder::Now() const {
  const engine::TimeSource* clock = GetScene().Services().time;
  return clock ? clock->Now() : GetScene().FrameTime();
}

int64_t VideoRecorder::AudioFramesAt(engine::Nanos time) const {
  const engine::Nanos elapsed = std::max<engine::Nanos>(0, time - startTime_);
  return static_cast<int64_t>((static_cast<__int128>(elapsed) * audioRate_) / engine::kNanosPerSecond);
}

int64_t VideoRecorder::AudioFramesForSlots(int64_t slots) const {
  return frameRate > 0 ? slots * audioRate_ / frameRate : 0;
}

bool VideoRecorder::IsWriting(const std::filesystem::path& path) const {
  if (current_ && currentPath_ == path) return true;
  return std::any_of(finishing_.begin(), finishing_.end(),
                     [&](const Finishing& f) { return f.path == path; });
}

void VideoRecorder::StartRecording(const std::filesystem::path& path) {
  if (current_) return;
  if (!renderer_) renderer_ = GetScene().Backends().Find<render::Renderer>();
  if (!mixer_) mixer_ = GetScene().Backends().Find<audio::Mixer>();
  std::string why;
  if (!renderer_ || !mixer_) why = "there is no picture or sound to record";
  else if (lastWidth_ < 2 || lastHeight_ < 2) why = "nothing has been drawn yet";
  auto recorder = std::make_unique<Mp4Recorder>(limits);
  if (why.empty()) {
    audioRate_ = mixer_->SampleRate();
    if (!recorder->Start(path, lastWidth_, lastHeight_, frameRate, static_cast<int>(audioRate_)))
      why = "the recorder cannot record a " + std::to_string(lastWidth_) + "x" +
            std::to_string(lastHeight_) + " picture at " + std::to_string(frameRate) + " fps";
  }
  if (!why.empty()) {
    base::LogError("Recording to " + path.string() + " failed: " + why);
    startFailures_.push_back(why);
    return;
  }
  current_ = std::move(recorder);
  currentPath_ = path;
  startTime_ = GetScene().FrameTime();
  nextSlot_ = 0;
  pendingSlots_.clear();
  stats_ = Stats{};
  tap_ = &mixer_->EnableOutputTap();
  audioScratch_.resize(kAudioChunkFrames * 2);
  // The first picture shows the frame's time, but the sound is tapped only from now on, a
  // little later in the frame: silence fills the gap so sample 0 of the file is that time.
  if (const int64_t lateFrames = AudioFramesAt(Now()); lateFrames > 0) WriteSilence(lateFrames);
}

void VideoRecorder::StopRecording() {
  if (!current_) return;
  // The frame of this moment is not drawn yet: the file ends where its slot begins.
  const int64_t slots = std::max<int64_t>(1, SlotAt(GetScene().FrameTime()));
  TakeReadbacks(/*wait=*/true);
  current_->PadVideoTo(slots);
  const int64_t audioEnd = AudioFramesForSlots(current_->VideoSlots());
  const auto waiting = static_cast<int64_t>(tap_ ? tap_->Available() : 0);
  stats_.endOffsetSeconds =
      static_cast<double>(stats_.audioFrames + waiting) / static_cast<double>(audioRate_) -
      engine::ToSeconds(Now() - startTime_);
  PumpAudio(audioEnd, audioEnd);
  if (stats_.audioFrames < audioEnd) WriteSilence(audioEnd - stats_.audioFrames);
  current_->Stop();
  EndCapture();
}

// Leaves the running recording to finish (or to report its failure) on its own.
void VideoRecorder::EndCapture() {
  ReleaseCapture();
  stats_.slots = current_->VideoSlots();
  stats_.repeated = current_->RepeatedVideoFrames();
  stats_.dropped = current_->DroppedVideoFrames();
  finishing_.push_back(Finishing{std::move(current_), currentPath_});
  currentPath_.clear();
}

void VideoRecorder::ReleaseCapture() {
  if (mixer_) mixer_->DisableOutputTap();
  tap_ = nullptr;
  // Read-backs still in flight belong to the recording that ended.
  while (!pendingSlots_.empty()) {
    renderer_->TakeFrameReadback(picture_, /*wait=*/true);
    pendingSlots_.erase(pendingSlots_.begin());
  }
}

void VideoRecorder::CaptureFrame(int width, int height) {
  lastWidth_ = width;
  lastHeight_ = height;
  if (!current_) return;
  TakeReadbacks(/*wait=*/false);
  const int64_t slot = SlotAt(GetScene().FrameTime());
  if (slot < nextSlot_) {
    ++stats_.shared;
    return;
  }
  // When every read-back is still in flight the slot is left out and repeats the last frame.
  if (renderer_->BeginFrameReadback()) {
    pendingSlots_.push_back(slot);
    nextSlot_ = slot + 1;
  }
  // The fallback read-back is finished at once; pass it on without waiting a frame.
  TakeReadbacks(/*wait=*/false);
}

void VideoRecorder::TakeReadbacks(bool wait) {
  while (current_ && !pendingSlots_.empty()) {
    if (picture_.rgba.capacity() == 0) picture_.rgba = current_->TakeSpareBuffer();
    if (!renderer_->TakeFrameReadback(picture_, wait)) {
      if (renderer_->FrameReadbacksInFlight() > 0 && !wait) return;  // not done yet
      pendingSlots_.erase(pendingSlots_.begin());                    // lost: the slot repeats
      continue;
    }
    const int64_t slot = pendingSlots_.front();
    pendingSlots_.erase(pendingSlots_.begin());
    ++stats_.captured;
    current_->PushVideoSlot(std::move(picture_.rgba), picture_.width, picture_.height, slot);
    picture_.rgba = {};
  }
}

// Moves the tapped sound into the recording until `targetFrames` have been written in all,
// filling with silence when the device is behind by more than the drift limit and never
// writing past `limitFrames`.
void VideoRecorder::PumpAudio(int64_t targetFrames, int64_t limitFrames) {
  if (!tap_) return;
  // The main thread stalled longer than the tap holds: the lost sound becomes silence.
  if (const auto lost = static_cast<int64_t>(tap_->TakeDropped()); lost > 0) WriteSilence(lost);
  for (;;) {
    const size_t got = tap_->Read(audioScratch_.data(), kAudioChunkFrames);
    if (got == 0) break;
    const int64_t room = std::max<int64_t>(0, limitFrames - stats_.audioFrames);
    const auto keep = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(got)));
    if (keep > 0) current_->PushAudio(audioScratch_.data(), keep);
    stats_.audioFrames += static_cast<int64_t>(keep);
    stats_.cutFrames += static_cast<int64_t>(got - keep);
  }
  if (stats_.audioFrames < targetFrames - DriftFrames()) WriteSilence(targetFrames - stats_.audioFrames);
}

void VideoRecorder::WriteSilence(int64_t frames) {
  current_->PushSilence(static_cast<size_t>(frames));
  stats_.audioFrames += frames;
  stats_.silenceFrames += frames;
}

int64_t VideoRecorder::DriftFrames() const {
  return static_cast<int64_t>(kAudioDriftLimit * static_cast<double>(audioRate_));
}

void VideoRecorder::Update() {
  if (current_) {
    TakeReadbacks(/*wait=*/false);
    const int64_t now = AudioFramesAt(Now());
    PumpAudio(now, now + DriftFrames());
  }
  DeliverOutcomes();
}

VideoRecorder::Outcome VideoRecorder::Poll(Mp4Recorder& recorder) {
  Outcome outcome;
  recorder.onCompleted = [&] { outcome.done = outcome.completed = true; };
  recorder.onFailed = [&](std::string message) {
    outcome.done = true;
    outcome.failure = std::move(message);
  };
  recorder.Update();
  recorder.onCompleted = nullptr;
  recorder.onFailed = nullptr;
  return outcome;
}

void VideoRecorder::DeliverOutcomes() {
  for (auto& why : std::exchange(startFailures_, {})) onRecordingFailed.Raise(why);
  // A recording whose worker gave up mid-way (disk full, encoder error) ends here.
  if (current_) {
    Outcome outcome = Poll(*current_);
    if (outcome.done) {
      ReleaseCapture();
      current_.reset();
      currentPath_.clear();
      onRecordingFailed.Raise(outcome.failure.empty() ? "the encoder stopped" : outcome.failure);
    }
  }
  for (size_t i = 0; i < finishing_.size();) {
    Outcome outcome = Poll(*finishing_[i].recorder);
    if (!outcome.done) {
      ++i;
      continue;
    }
    const std::filesystem::path path = finishing_[i].path;
    finishing_.erase(finishing_.begin() + static_cast<std::ptrdiff_t>(i));
    if (outcome.completed) {
      outputPath_ = path;
      onRecordingComplete.Raise();
    } else {
      onRecordingFailed.Raise(outcome.failure);
    }
  }
}

void VideoRecorder::FinishAll() {
  if (current_) StopRecording();
  for (Finishing& f : finishing_)
    if (!f.recorder->WaitUntilFinished(Mp4Recorder::kDestroyWait))
      base::LogError("Recording to " + f.path.string() + " is taking too long to finish");
  DeliverOutcomes();
}

void VideoRecorder::OnDestroy() {
  // Quitting during a recording: the file is finished before the recorder goes. One that
  // still is not done is left to its worker (see ~Mp4Recorder).
  FinishAll();
  finishing_.clear();
}

VideoRecorder::Stats VideoRecorder::GetStats() const {
  Stats stats = stats_;
  if (current_) {
    stats.slots = current_->VideoSlots();
    stats.repeated = current_->RepeatedVideoFrames();
    stats.dropped = current_->DroppedVideoFrames();
  }
  return stats;
}

}  // namespace strata::recording
