#include "video/video_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "base/log.h"
#include "video/frame_convert.h"
#include "video/media_input.h"
#include "video/playback_session.h"

namespace strata::video {
namespace {

// Sound is pushed this far ahead of the clock, so the push stream never runs dry between
// two frames; it also bounds how early sound can be heard.
constexpr double kAudioLeadSeconds = 0.2;
// Frames are shown this much before their time: container timestamps are rounded (WebM to
// milliseconds) and priming shifts the start by a few milliseconds.
constexpr double kFrameEarlySeconds = 0.01;
// Sound older than this behind the clock is dropped instead of played late.
constexpr double kAudioLateSeconds = 0.1;
// Once prepared, and after a seek or a loop, the clock waits this long at most for the first
// frame, so the first frames are not late from the start (decoding starts at a key frame).
constexpr double kFirstFrameWaitSeconds = 0.25;

double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

VideoPlayer::VideoPlayer() : clock_(&RealSeconds) {}

VideoPlayer::~VideoPlayer() {
  // Abort every worker first so they wind down together, then join them.
  if (session_) session_->Abort();
  for (auto& old : retired_) old->Abort();
  session_.reset();
  retired_.clear();
  sws_freeContext(sws_);
}

void VideoPlayer::SetUrl(std::string url) {
  EndSession();
  url_ = std::move(url);
}

void VideoPlayer::Prepare() {
  EndSession();
  auto source = ClassifyUrl(url_);
  if (!source) {
    deferredError_ = source.error();
    return;
  }
  detail::SessionParams params;
  params.source = std::move(source.value());
  params.stallTimeoutSeconds = stallTimeout_;
  params.audioRate = audioSink_ ? audioRate_ : 0;
  session_ = std::make_unique<detail::PlaybackSession>(std::move(params));
}

void VideoPlayer::Play() {
  if (playing_) return;
  if (!session_ && !deferredError_) Prepare();
  if (eofSeen_ && basePosition_ >= endTime_) Restart(0);
  playing_ = true;
  baseClock_ = clock_();
}

void VideoPlayer::Pause() {
  if (!playing_) return;
  basePosition_ = Position();
  playing_ = false;
}

void VideoPlayer::Stop() { EndSession(); }

double VideoPlayer::Position() const {
  if (playing_ && prepared_ && !holdSince_) return basePosition_ + (clock_() - baseClock_);
  return basePosition_;
}

double VideoPlayer::Time() const {
  double t = std::max(0.0, Position());
  return length_ > 0 ? std::min(t, length_) : t;
}

void VideoPlayer::Seek(double seconds) {
  double t = std::max(0.0, seconds);
  if (length_ > 0) t = std::min(t, length_);
  Restart(t);
}

void VideoPlayer::Restart(double seconds) {
  basePosition_ = seconds;
  baseClock_ = clock_();
  holdSince_.reset();
  if (playing_ && session_ && prepared_ && width_ > 0) holdSince_ = baseClock_;
  eofSeen_ = false;
  endTime_ = 0;
  pendingAudio_.clear();
  pendingAudioOffset_ = 0;
  if (session_) session_->Seek(seconds, ++serial_);
}

void VideoPlayer::SetAudioOutput(int sampleRate, AudioSink push) {
  audioRate_ = std::clamp(sampleRate, 8000, 192000);
  audioSink_ = std::move(push);
}

void VideoPlayer::SetClock(Clock clock) {
  double position = Position();
  clock_ = clock ? std::move(clock) : Clock(&RealSeconds);
  basePosition_ = position;
  baseClock_ = clock_();
  if (holdSince_) holdSince_ = baseClock_;
}

void VideoPlayer::EndSession() {
  if (session_) {
    session_->Abort();
    retired_.push_back(std::move(session_));  // joined once its worker has wound down
  }
  deferredError_.reset();
  holdSince_.reset();
  prepared_ = false;
  playing_ = false;
  hasAudio_ = false;
  length_ = 0;
  width_ = 0;
  height_ = 0;
  basePosition_ = 0;
  eofSeen_ = false;
  endTime_ = 0;
  pendingAudio_.clear();
  pendingAudioOffset_ = 0;
  ++generation_;
}

void VideoPlayer::ReapRetired() {
  std::erase_if(retired_, [](const auto& s) { return s->Finished(); });
}

void VideoPlayer::Update() {
  ReapRetired();
  if (deferredError_) {
    std::string message = std::move(*deferredError_);
    EndSession();
    base::LogWarning("video: " + message);
    if (onError_) onError_(*this, message);
    return;
  }
  if (!session_) return;

  for (auto& event : session_->TakeEvents()) {
    switch (event.kind) {
      case detail::SessionEvent::Kind::Prepared:
        prepared_ = true;
        width_ = event.width;
        height_ = event.height;
        length_ = event.length;
        hasAudio_ = event.hasAudio;
        if (playing_) {
          baseClock_ = clock_();
          if (width_ > 0) holdSince_ = baseClock_;  // as after a seek
        }
        break;
      case detail::SessionEvent::Kind::Failed: {
        // The handler may start another video; nothing of this session is touched after it.
        EndSession();
        if (onError_) onError_(*this, event.message);
        return;
      }
      case detail::SessionEvent::Kind::EndOfStream:
        if (event.serial == serial_) {
          eofSeen_ = true;
          endTime_ = event.endTime;
        }
        break;
    }
  }
  if (!prepared_) return;

  if (holdSince_ &&
      (eofSeen_ || session_->HasFrame(serial_) || clock_() - *holdSince_ >= kFirstFrameWaitSeconds)) {
    holdSince_.reset();
    baseClock_ = clock_();
  }
  const uint64_t generation = generation_;
  double position = Position();
  session_->PublishPosition(position);
  auto frame = session_->TakeDueFrame(serial_, position, kFrameEarlySeconds);
  drops_ += session_->TakeDroppedFrames();
  if (frame) {
    Deliver(*frame);
    if (generation != generation_ || !session_) return;
  }
  if (playing_) PushAudio(position);

  if (playing_ && eofSeen_ && position >= endTime_) {
    if (loop_) {
      // The time past the end goes on in the next lap, so laps keep to the clock.
      Restart(endTime_ > 0 ? std::fmod(position - endTime_, endTime_) : 0);
    } else {
      basePosition_ = endTime_;
      playing_ = false;
    }
    if (onEnd_) onEnd_(*this);
  }
}

// Only the frame actually shown is converted, on the main thread; its decoder picture is
// released when `frame` goes.
void VideoPlayer::Deliver(detail::VideoFrame& frame) {
  ++framesShown_;
  if (!frameSink_) return;
  const AVFrame& av = *frame.frame;
  Picture picture;
  if (!planar_ || !DescribePlanes(av, picture)) {
    if (auto status = ConvertToRgba(sws_, av, rgba_); !status) {
      base::LogWarning("video frame dropped: " + status.error());
      return;
    }
    picture = Picture{};
    picture.width = av.width;
    picture.height = av.height;
    picture.planes[0] = {rgba_.data(), av.width * 4, av.width, av.height};
  }
  frameSink_(picture);
}

void VideoPlayer::PushAudio(double position) {
  if (!audioSink_ || !hasAudio_ || audioRate_ <= 0) return;
  session_->TakeAudio(serial_, position + kAudioLeadSeconds, pendingAudio_);
  const double rate = audioRate_;
  while (!pendingAudio_.empty()) {
    detail::AudioChunk& chunk = pendingAudio_.front();
    const size_t frames = chunk.samples.size() / 2;
    size_t offset = pendingAudioOffset_;
    // Skip what is already too late to be in sync.
    double lateLimit = position - kAudioLateSeconds;
    if (chunk.pts + offset / rate < lateLimit) {
      offset = std::max(offset, static_cast<size_t>((lateLimit - chunk.pts) * rate));
    }
    if (offset >= frames) {
      pendingAudio_.pop_front();
      pendingAudioOffset_ = 0;
      continue;
    }
    if (chunk.pts + offset / rate >= position + kAudioLeadSeconds) break;
    const float* data = chunk.samples.data() + offset * 2;
    size_t count = frames - offset;
    if (volume_ != 1.0f) {
      scratch_.assign(data, data + count * 2);
      for (float& v : scratch_) v *= volume_;
      data = scratch_.data();
    }
    size_t accepted = std::min(audioSink_(data, count), count);
    offset += accepted;
    if (offset >= frames) {
      pendingAudio_.pop_front();
      pendingAudioOffset_ = 0;
    } else {
      pendingAudioOffset_ = offset;
      break;  // the push stream is full for now
    }
  }
}

}  // namespace strata::video
