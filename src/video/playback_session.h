// The decode side of one VideoPlayer preparation: a worker thread that opens the source,
// decodes video frames (kept as the decoder made them) and audio to float stereo, and queues
// both, stamped with a seek serial, for the player's main-thread Update. Internal to src/video/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "video/frame_drops.h"
#include "video/media_input.h"

struct AVFrame;

namespace strata::video::detail {

// Larger frames are refused: they would make us allocate without bound.
inline constexpr int kMaxFrameSide = 8192;

struct SessionParams {
  MediaSource source;
  double stallTimeoutSeconds = 15;  // for opening and for each later read
  int audioRate = 0;                // 0: audio is not decoded
};

struct SessionEvent {
  enum class Kind { Prepared, Failed, EndOfStream };
  Kind kind = Kind::Failed;
  uint64_t serial = 0;    // EndOfStream: the seek serial it belongs to
  std::string message;    // Failed
  int width = 0;          // Prepared: 0x0 without a video stream
  int height = 0;
  double length = 0;      // Prepared: seconds
  bool hasAudio = false;  // Prepared
  double endTime = 0;     // EndOfStream: end of the last decoded frame or sample, seconds
};

// Decoded frames waiting for their time. Two are enough to have the next frame ready while
// one is shown; each is a full decoded picture (3 MB at 1080p 4:2:0).
inline constexpr size_t kMaxQueuedFrames = 2;

struct AvFrameFree {
  void operator()(AVFrame* frame) const;
};
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;

struct VideoFrame {
  uint64_t serial = 0;
  double pts = 0;       // seconds from the start of the media
  double duration = 0;  // seconds
  AvFramePtr frame;     // a reference to the decoder's picture; converted only when shown
  bool queuedAtLastTake = false;
};

// A due frame is passed over for the next one only once that one is this share of its
// duration late: an update that comes a little late still shows every frame, one of them
// slightly late, instead of skipping one.
inline constexpr double kOvertakenAfterFrames = 0.5;
// A frame that ends this long before the clock is not queued (unless nothing was shown for a
// while): a decoder slower than real time must not hold the picture further and further behind.
inline constexpr double kFarBehindSeconds = 0.1;

// Decode threads for one video stream when `playing` video streams (this one included)
// share `cores`: one or two each when many play, more only for pictures larger than 1080p
// while few play.
int DecodeThreadsFor(int playing, int cores, int width, int height);

struct AudioChunk {
  uint64_t serial = 0;
  double pts = 0;              // seconds of the first sample
  std::vector<float> samples;  // stereo interleaved at SessionParams::audioRate
};

class PlaybackSession {
 public:
  explicit PlaybackSession(SessionParams params);
  // Aborts and joins the worker.
  ~PlaybackSession();
  PlaybackSession(const PlaybackSession&) = delete;
  PlaybackSession& operator=(const PlaybackSession&) = delete;

  // Asks the worker to stop soon; blocking FFmpeg calls are interrupted.
  void Abort();
  bool Finished() const { return finished_.load(); }

  // Main thread. Frames and audio older than `serial` are dropped from then on.
  void Seek(double seconds, uint64_t serial);
  // The playback position, so the worker can skip converting frames that are already late.
  void PublishPosition(double seconds) { position_.store(seconds); }

  std::vector<SessionEvent> TakeEvents();
  // The oldest frame of `serial` due at `position` (frames count as due `early` seconds before
  // their time) that no newer queued frame has overtaken; overtaken frames are dropped
  // without any work spent on them.
  std::optional<VideoFrame> TakeDueFrame(uint64_t serial, double position, double early = 0);
  // Whether a frame of `serial` is queued.
  bool HasFrame(uint64_t serial);
  // Decoded frames waiting now (never more than kMaxQueuedFrames).
  size_t QueuedFrames();
  // Frames dropped since the last call, by cause: passed over when due, or late and never
  // converted.
  FrameDrops TakeDroppedFrames();
  // Moves audio of `serial` that starts before `until` seconds into `out`.
  void TakeAudio(uint64_t serial, double until, std::deque<AudioChunk>& out);

 private:
  friend class SessionWorker;

  SessionParams params_;
  Interrupter interrupter_;
  std::atomic<bool> finished_{false};
  std::atomic<double> position_{0};
  std::atomic<uint64_t> droppedLate_{0};
  // Under the lock, with the position of the previous take (to tell why a frame was passed over).
  FrameDrops droppedAtTake_;
  double lastTakePosition_ = -1e9;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<SessionEvent> events_;
  std::deque<VideoFrame> frames_;
  std::deque<AudioChunk> audio_;
  size_t queuedAudioSamples_ = 0;
  std::optional<std::pair<double, uint64_t>> pendingSeek_;

  std::thread thread_;
};

}  // namespace strata::video::detail
