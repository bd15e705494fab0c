/*
 * Plays one media source on a worker thread that demuxes and decodes ahead, while another thread
 * takes frames, sound and events from queues. SessionWorker opens the source, posts Prepared, then
 * loops: it takes a pending seek, decodes waiting video packets, reads more, or sleeps on wake_.
 * The queues, pendingSeek_ and their counters are shared under mutex_, and the session's methods
 * that make room, seek or abort wake the worker. Each frame and chunk carries the serial of the
 * seek it was decoded for, so leftovers from an earlier position can be told apart and discarded.
 */
#include "video/playback_session.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/log.h"
#include "video/audio_resampler.h"

namespace strata::video::detail {
namespace {

// Seconds of audio the worker decodes ahead before it waits; more is decoded only while
// reading on for video, up to the hard limit.
constexpr double kMaxQueuedAudioSeconds = 2.0;
constexpr double kMaxBufferedAudioSeconds = 10.0;
// Compressed video read ahead while the frame queue is full.
constexpr size_t kMaxBufferedPacketBytes = 64u * 1024 * 1024;
// A frame far behind the clock is still queued when nothing was shown for this long.
constexpr double kShowAtLeastEverySeconds = 0.25;
constexpr int kMaxDecodeThreads = 4;
constexpr int kMaxDecodeThreadsUpTo1080p = 2;

// Video streams decoding at once in this process: the share of the cores each one gets.
std::atomic<int> gLiveVideoStreams{0};

// Counts a stream in gLiveVideoStreams from Join until destruction. Join may be called at most
// once per object, since the destructor takes back only one.
class LiveStream {
 public:
  LiveStream() = default;
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;
  ~LiveStream() {
    if (counted_) gLiveVideoStreams.fetch_sub(1);
  }
  // The number of live streams, this one included.
  int Join() {
    counted_ = true;
    return gLiveVideoStreams.fetch_add(1) + 1;
  }

 private:
  bool counted_ = false;
};

struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

void AvFrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }

// Divides the cores among the playing streams, then clamps to 1 and the cap for the size. With 8
// cores, 3 streams get 2 threads each; a single 3840x2160 stream gets 4 and a single 1920x1080 one
// 2. The limit uses 1088 rows because 1080-line video is often coded in whole 16-row blocks. Zero
// for cores or streams counts as one.
int DecodeThreadsFor(int playing, int cores, int width, int height) {
  const bool large = static_cast<int64_t>(width) * height > 1920 * 1088;
  const int cap = large ? kMaxDecodeThreads : kMaxDecodeThreadsUpTo1080p;
  return std::clamp(std::max(cores, 1) / std::max(playing, 1), 1, cap);
}

// Owns the FFmpeg state of one session; lives on the worker thread only.
class SessionWorker {
 public:
  explicit SessionWorker(PlaybackSession& session) : s_(session) {}

  void Run() {
    if (auto status = Open(); !status) {
      Post({SessionEvent::Kind::Failed, 0, status.error()});
      return;
    }
    Loop();
  }

 private:
  void Post(SessionEvent event) {
    std::lock_guard lock(s_.mutex_);
    s_.events_.push_back(std::move(event));
  }

  // Sets `out` only on success, so a failed audio decoder leaves audio_ null, which the rest of
  // the worker reads as no sound.
  base::Status OpenDecoder(int index, CodecPtr& out) {
    AVStream* stream = format_->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return base::Fail("no decoder for " + std::string(avcodec_get_name(stream->codecpar->codec_id)));
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return base::Fail("out of memory");
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc < 0) return base::Fail(AvErrorText(rc));
    ctx->pkt_timebase = stream->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // Each frame thread holds pictures of its own, so threads cost memory as well as cores.
      ctx->thread_count = DecodeThreadsFor(live_.Join(), static_cast<int>(std::thread::hardware_concurrency()),
                                           stream->codecpar->width, stream->codecpar->height);
    }
    rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) return base::Fail("decoder: " + AvErrorText(rc));
    out = std::move(ctx);
    return base::Ok{};
  }

  base::Status Open() {
    s_.interrupter_.Arm(s_.params_.stallTimeoutSeconds);
    auto opened = OpenSource(s_.params_.source, ContentKind::Video, &s_.interrupter_);
    s_.interrupter_.Disarm();
    if (!opened) return base::Fail(opened.error());
    format_ = std::move(opened.value());

    videoIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (videoIndex_ >= 0 &&
        (format_->streams[videoIndex_]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      videoIndex_ = -1;  // cover art is not a video
    }
    if (videoIndex_ < 0 && audioIndex_ < 0) return base::Fail("no video or audio stream");

    SessionEvent prepared;
    prepared.kind = SessionEvent::Kind::Prepared;
    if (videoIndex_ >= 0) {
      const AVCodecParameters* par = format_->streams[videoIndex_]->codecpar;
      // Checked before the decoder is opened; OnVideoFrame checks again because a stream can
      // change size midway.
      if (par->width > kMaxFrameSide || par->height > kMaxFrameSide) {
        return base::Fail("video frame size " + std::to_string(par->width) + "x" +
                          std::to_string(par->height) + " exceeds the 8192x8192 limit");
      }
      if (auto status = OpenDecoder(videoIndex_, video_); !status) return status;
      prepared.width = par->width;
      prepared.height = par->height;
      AVRational rate = av_guess_frame_rate(format_.get(), format_->streams[videoIndex_], nullptr);
      frameDuration_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
    }
    if (audioIndex_ >= 0 && s_.params_.audioRate > 0) {
      if (auto status = OpenDecoder(audioIndex_, audio_); !status) {
        base::LogWarning("video sound left out: " + status.error());
      } else {
        resampler_ = std::make_unique<AudioResampler>(2, s_.params_.audioRate);
      }
    }
    prepared.hasAudio = audio_ != nullptr;
    // Time 0 is the first video frame, so a paused player shows it at once; audio priming
    // or rounding may start the container a few milliseconds earlier.
    startTime_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time / double(AV_TIME_BASE) : 0;
    if (videoIndex_ >= 0) {
      AVStream* st = format_->streams[videoIndex_];
      if (st->start_time != AV_NOPTS_VALUE) startTime_ = st->start_time * av_q2d(st->time_base);
    }
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      prepared.length = format_->duration / double(AV_TIME_BASE);
    } else {
      for (int index : {videoIndex_, audioIndex_}) {
        if (index < 0) continue;
        AVStream* st = format_->streams[index];
        if (st->duration != AV_NOPTS_VALUE) {
          prepared.length = std::max(prepared.length, st->duration * av_q2d(st->time_base));
        }
      }
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return base::Fail("out of memory");
    // Posted last, so Prepared is never followed by a failure of Open.
    Post(std::move(prepared));
    return base::Ok{};
  }

  // Takes a pending seek, if any. Returns false when the session must end.
  bool HandleCommands() {
    std::optional<std::pair<double, uint64_t>> seek;
    {
      // Taken under the lock but carried out after it, so Seek on the other thread does not wait
      // for the input.
      std::lock_guard lock(s_.mutex_);
      seek.swap(s_.pendingSeek_);
    }
    if (!seek) return true;
    auto [seconds, serial] = *seek;
    serial_ = serial;
    seekTarget_ = seconds;
    demuxEnded_ = false;
    eofPosted_ = false;
    videoPackets_.clear();
    videoPacketBytes_ = 0;
    endTime_ = 0;
    // Makes FarBehind false until a frame is queued, so the first picture after a seek is not
    // dropped as late.
    lastShownPts_ = -1e9;
    auto ts = static_cast<int64_t>((seconds + startTime_) * AV_TIME_BASE);
    s_.interrupter_.Arm(s_.params_.stallTimeoutSeconds);
    // The upper bound is the target itself, so reading starts at or before it and the decoders can
    // begin at a key frame; frames up to seekTarget_ are then thrown away. For 10 s in a file that
    // starts at 1.5 s, ts is 11,500,000.
    int rc = avformat_seek_file(format_.get(), -1, INT64_MIN, ts, ts, 0);
    s_.interrupter_.Disarm();
    if (rc < 0) {
      if (s_.interrupter_.Aborted()) return false;
      base::LogWarning("video seek failed: " + AvErrorText(rc));
    }
    // Drops frames held from before the seek, and also ends the draining state that FinishStream
    // leaves, without which no more packets would be accepted.
    if (video_) avcodec_flush_buffers(video_.get());
    if (audio_) avcodec_flush_buffers(audio_.get());
    if (resampler_) resampler_->Reset();
    return true;
  }

  // What the worker may do next, read under the session lock.
  struct Room {
    bool frames = false;  // the frame queue takes another frame
    bool audio = false;   // audio is below the lead we aim for
    bool audioFull = false;
  };

  Room CheckRoom() {
    std::lock_guard lock(s_.mutex_);
    return RoomLocked();
  }

  // For callers that hold mutex_. Samples are interleaved stereo, hence the factor 2: at 48,000
  // Hz, 192,000 queued samples are 2 s, and the worker no longer reads for sound alone. The floor
  // of 1 avoids a division by zero when sound is off.
  Room RoomLocked() {
    const double rate = std::max(1, s_.params_.audioRate) * 2.0;
    double queued = s_.queuedAudioSamples_ / rate;
    return {s_.frames_.size() < kMaxQueuedFrames, queued < kMaxQueuedAudioSeconds,
            queued >= kMaxBufferedAudioSeconds};
  }

  // Video packets wait in videoPackets_ while the frame queue is full, so reading can go on
  // for the sound: containers interleave coarsely (Ogg puts about a second of one stream
  // before the other).
  bool WantRead(const Room& room) const {
    if (demuxEnded_ || room.audioFull || videoPacketBytes_ > kMaxBufferedPacketBytes) return false;
    bool videoWants = video_ && room.frames && videoPackets_.empty();
    bool audioWants = audio_ && room.audio;
    return videoWants || audioWants;
  }

  void Loop() {
    while (!s_.interrupter_.Aborted()) {
      if (!HandleCommands()) return;
      Room room = CheckRoom();
      // Waiting packets go first, one per round, so a seek or abort is noticed in between.
      // `packet` stays owned by the deque until Decode returns.
      if (room.frames && !videoPackets_.empty()) {
        AVPacket* packet = videoPackets_.front().get();
        videoPacketBytes_ -= static_cast<size_t>(packet->size);
        Decode(video_.get(), packet);
        videoPackets_.pop_front();
        if (failed_) return;
        continue;
      }
      if (demuxEnded_ && videoPackets_.empty() && !eofPosted_) {
        FinishStream();
        continue;
      }
      if (WantRead(room)) {
        if (!ReadPacket()) return;
        continue;
      }
      // Nothing to do until the main thread takes frames or sound, seeks or aborts.
      std::unique_lock lock(s_.mutex_);
      // The predicate must cover each reason to act that another thread can bring about, or the
      // worker would sleep through it. It uses RoomLocked because the lock is already held.
      s_.wake_.wait(lock, [&] {
        if (s_.interrupter_.Aborted() || s_.pendingSeek_) return true;
        Room now = RoomLocked();
        if (now.frames && !videoPackets_.empty()) return true;
        return WantRead(now);
      });
    }
  }

  // A null packet makes a decoder give out the frames it still holds. The resampler is drained
  // after the audio decoder, which feeds it, and its tail starts where the last audio frame ended.
  void FinishStream() {
    if (video_) Decode(video_.get(), nullptr);
    if (audio_) Decode(audio_.get(), nullptr);
    if (resampler_) {
      AudioChunk tail{serial_, audioNext_, {}};
      resampler_->Drain(tail.samples);
      if (!tail.samples.empty()) PushAudio(std::move(tail));
    }
    eofPosted_ = true;
    Post({SessionEvent::Kind::EndOfStream, serial_, {}, 0, 0, 0, false, endTime_});
  }

  // Returns false when the session must end.
  bool ReadPacket() {
    s_.interrupter_.Arm(s_.params_.stallTimeoutSeconds);
    int rc = av_read_frame(format_.get(), packet_.get());
    s_.interrupter_.Disarm();
    if (rc < 0) {
      if (s_.interrupter_.Aborted()) return false;
      // An error with the input at its end, as from a truncated file, also counts as the end of
      // the stream, unless the deadline passed.
      bool atEnd = rc == AVERROR_EOF || (format_->pb && avio_feof(format_->pb));
      if (atEnd && !s_.interrupter_.TimedOut()) {
        demuxEnded_ = true;
        return true;
      }
      std::string why = s_.interrupter_.TimedOut() ? "video stream stalled" : AvErrorText(rc);
      Post({SessionEvent::Kind::Failed, 0, why});
      return false;
    }
    if (packet_->stream_index == videoIndex_ && video_) {
      videoPacketBytes_ += static_cast<size_t>(packet_->size);
      videoPackets_.emplace_back(av_packet_alloc());
      av_packet_move_ref(videoPackets_.back().get(), packet_.get());
    } else if (packet_->stream_index == audioIndex_ && audio_) {
      Decode(audio_.get(), packet_.get());
    }
    av_packet_unref(packet_.get());
    return !failed_;
  }

  // Sends one packet, or null to drain, and takes frames until the decoder wants more input or has
  // ended. Leaving early for a pending seek loses nothing, as HandleCommands flushes the decoder.
  void Decode(AVCodecContext* ctx, const AVPacket* packet) {
    int rc = avcodec_send_packet(ctx, packet);
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return;  // damaged packet: skip
    for (;;) {
      rc = avcodec_receive_frame(ctx, frame_.get());
      if (rc < 0) return;
      if (ctx == video_.get()) {
        OnVideoFrame();
      } else {
        OnAudioFrame();
      }
      av_frame_unref(frame_.get());
      if (failed_ || s_.interrupter_.Aborted() || SeekPending()) return;
    }
  }

  bool SeekPending() {
    std::lock_guard lock(s_.mutex_);
    return s_.pendingSeek_.has_value();
  }

  double FrameSeconds(int index, double fallback) {
    int64_t ts = frame_->best_effort_timestamp;
    // Without a timestamp the frame is taken to follow the previous one. A timestamp of 135,000 in
    // 1/90,000 s units is 1.5 s; with startTime_ at 0.5 the result is 1.
    if (ts == AV_NOPTS_VALUE) return fallback;
    return ts * av_q2d(format_->streams[index]->time_base) - startTime_;
  }

  void OnVideoFrame() {
    double pts = FrameSeconds(videoIndex_, videoNext_);
    double duration = frameDuration_;
    if (frame_->pkt_duration > 0) {
      duration = frame_->pkt_duration * av_q2d(format_->streams[videoIndex_]->time_base);
    }
    videoNext_ = pts + duration;
    endTime_ = std::max(endTime_, pts + duration);
    // The frame on screen at the target is kept: for 5 s, one lasting from 4.98 to 5.02 passes and
    // one ending at 4.98 does not.
    if (pts + duration <= seekTarget_) return;  // before the asked seek point
    if (FarBehind(pts + duration)) {
      ++s_.droppedLate_;
      return;
    }

    int w = frame_->width, h = frame_->height;
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) {
      Fail("video frame size " + std::to_string(w) + "x" + std::to_string(h) +
           " exceeds the 8192x8192 limit");
      return;
    }
    VideoFrame out{serial_, pts, duration, AvFramePtr(av_frame_alloc())};
    if (!out.frame) {
      Fail("out of memory");
      return;
    }
    av_frame_move_ref(out.frame.get(), frame_.get());

    std::unique_lock lock(s_.mutex_);
    // One packet can yield several frames, so the queue may have filled since Loop checked it.
    s_.wake_.wait(lock, [&] {
      return s_.frames_.size() < kMaxQueuedFrames || s_.interrupter_.Aborted() || s_.pendingSeek_;
    });
    // A pending seek with room in the queue lets the frame through; its old serial makes
    // TakeDueFrame discard it.
    if (s_.frames_.size() >= kMaxQueuedFrames) return;  // aborted or seeking
    if (FarBehind(pts + duration)) {  // the wait made it so
      ++s_.droppedLate_;
      return;
    }
    lastShownPts_ = pts;
    s_.frames_.push_back(std::move(out));
  }

  // Whether a frame ending at `end` is so far behind the clock that a newer frame will do,
  // as long as something was shown lately (a decoder slower than real time must still show
  // something).
  bool FarBehind(double end) const {
    const double position = s_.position_.load();
    // At position 10 s, the last queued frame must be later than 9.75 s for a drop.
    return end < position - kFarBehindSeconds && lastShownPts_ > position - kShowAtLeastEverySeconds;
  }

  void OnAudioFrame() {
    int rate = frame_->sample_rate > 0 ? frame_->sample_rate : 1;
    double pts = FrameSeconds(audioIndex_, audioNext_);
    double duration = frame_->nb_samples / double(rate);
    audioNext_ = pts + duration;
    endTime_ = std::max(endTime_, pts + duration);
    if (pts + duration <= seekTarget_) {
      resampler_->Reset();  // keep the converter from carrying audio from before the seek
      return;
    }
    AudioChunk chunk{serial_, pts, {}};
    if (auto status = resampler_->Convert(*frame_, chunk.samples); !status) {
      base::LogWarning("video sound: " + status.error());
      return;
    }
    if (pts < seekTarget_) {  // trim to the seek point
      // Doubling after the cast to a whole number keeps left and right in place. From 4.984375 s
      // to a target of 5 s at 48,000 Hz, 750 pairs or 1,500 samples go.
      auto skip = static_cast<size_t>((seekTarget_ - pts) * s_.params_.audioRate) * 2;
      skip = std::min(skip, chunk.samples.size());
      chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + static_cast<long>(skip));
      chunk.pts = seekTarget_;
    }
    if (!chunk.samples.empty()) PushAudio(std::move(chunk));
  }

  // Never waits: reading stops instead once the hard limit is reached (WantRead).
  void PushAudio(AudioChunk chunk) {
    std::lock_guard lock(s_.mutex_);
    // Seek has already emptied the queue, and this chunk belongs to the position being left.
    if (s_.pendingSeek_) return;
    s_.queuedAudioSamples_ += chunk.samples.size();
    s_.audio_.push_back(std::move(chunk));
  }

  void Fail(std::string message) {
    failed_ = true;
    Post({SessionEvent::Kind::Failed, 0, std::move(message)});
  }

  PlaybackSession& s_;
  // Destroyed after the decoders declared below it, so the stream counts until their threads are
  // gone.
  LiveStream live_;
  FormatPtr format_;
  CodecPtr video_;
  CodecPtr audio_;
  std::unique_ptr<AudioResampler> resampler_;
  std::unique_ptr<AVPacket, PacketCloser> packet_;
  AvFramePtr frame_;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  double startTime_ = 0;
  double frameDuration_ = 1.0 / 30;
  uint64_t serial_ = 0;
  double seekTarget_ = 0;
  double videoNext_ = 0;
  double audioNext_ = 0;
  double endTime_ = 0;
  double lastShownPts_ = -1e9;
  std::deque<std::unique_ptr<AVPacket, PacketCloser>> videoPackets_;
  size_t videoPacketBytes_ = 0;
  bool demuxEnded_ = false;
  bool eofPosted_ = false;
  bool failed_ = false;
};

PlaybackSession::PlaybackSession(SessionParams params) : params_(std::move(params)) {
  thread_ = std::thread([this] {
    // The worker is a temporary, so its FFmpeg state is released before finished_ turns true.
    SessionWorker(*this).Run();
    finished_.store(true);
  });
}

PlaybackSession::~PlaybackSession() {
  Abort();
  if (thread_.joinable()) thread_.join();
}

void PlaybackSession::Abort() {
  interrupter_.Abort();
  // Locking before the notify keeps the wake-up from falling between the worker's check of the
  // abort flag and its sleep.
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

// Replaces a seek not yet taken, so only the newest is carried out. Emptying the queues here keeps
// old frames and sound from being handed out while the worker is still seeking.
void PlaybackSession::Seek(double seconds, uint64_t serial) {
  std::lock_guard lock(mutex_);
  pendingSeek_ = {seconds, serial};
  frames_.clear();
  lastTakePosition_ = -1e9;
  audio_.clear();
  queuedAudioSamples_ = 0;
  wake_.notify_all();
}

std::vector<SessionEvent> PlaybackSession::TakeEvents() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

// Returns at most one frame, dropping stale and overtaken ones before it. A due frame is skipped
// once the next one has itself been due for kOvertakenAfterFrames of its durations; otherwise it
// is taken even if the next is due too. `early` lets a frame go slightly before its time.
std::optional<VideoFrame> PlaybackSession::TakeDueFrame(uint64_t serial, double position, double early) {
  std::optional<VideoFrame> taken;
  std::lock_guard lock(mutex_);
  const size_t queued = frames_.size();
  while (!frames_.empty()) {
    VideoFrame& front = frames_.front();
    if (front.serial != serial) {
      frames_.pop_front();
      continue;
    }
    if (front.pts > position + early) break;
    const VideoFrame* next = frames_.size() > 1 && frames_[1].serial == serial ? &frames_[1] : nullptr;
    if (!next || next->pts > position - next->duration * kOvertakenAfterFrames) {
      taken = std::move(front);
      frames_.pop_front();
      break;
    }
    // Due at the previous take but queued only since: the decoder was late. Otherwise the
    // updates came too far apart.
    const bool decoderLate = front.pts <= lastTakePosition_ && !front.queuedAtLastTake;
    ++(decoderLate ? droppedAtTake_.overtaken : droppedAtTake_.missed);
    frames_.pop_front();
  }
  lastTakePosition_ = position + early;
  // Lets the next take tell a frame that waited here from one queued since.
  for (VideoFrame& frame : frames_) frame.queuedAtLastTake = true;
  if (frames_.size() < queued) wake_.notify_all();
  return taken;
}

FrameDrops PlaybackSession::TakeDroppedFrames() {
  std::lock_guard lock(mutex_);
  FrameDrops drops = std::exchange(droppedAtTake_, {});
  // The worker counts some late drops without holding mutex_, so this count is read and cleared in
  // a single atomic step.
  drops.late = droppedLate_.exchange(0);
  return drops;
}

bool PlaybackSession::HasFrame(uint64_t serial) {
  std::lock_guard lock(mutex_);
  return std::any_of(frames_.begin(), frames_.end(), [&](const VideoFrame& f) { return f.serial == serial; });
}

size_t PlaybackSession::QueuedFrames() {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

// Hands over whole chunks that start before `until`, so the last may reach past it; chunks of
// other serials are dropped on the way. The sample count falls with each, and that is the room the
// worker waits for.
void PlaybackSession::TakeAudio(uint64_t serial, double until, std::deque<AudioChunk>& out) {
  std::lock_guard lock(mutex_);
  bool took = false;
  while (!audio_.empty()) {
    AudioChunk& front = audio_.front();
    if (front.serial == serial && front.pts >= until) break;
    queuedAudioSamples_ -= front.samples.size();
    if (front.serial == serial) out.push_back(std::move(front));
    audio_.pop_front();
    took = true;
  }
  if (took) wake_.notify_all();
}

}  // namespace strata::video::detail
