// The decode side of one VideoPlayer preparation: a worker thread that opens the source,
// decodes video to RGBA and audio to float stereo, and queues both, stamped with a seek
// serial, for the player's main-thread Update. Internal to src/video/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "video/media_input.h"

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

struct VideoFrame {
  uint64_t serial = 0;
  double pts = 0;  // seconds from the start of the media
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, top row first, then conversion padding
};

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
  // The newest frame of `serial` due at `position`; older due frames are dropped (skipped).
  std::optional<VideoFrame> TakeDueFrame(uint64_t serial, double position);
  // Frames dropped since the last call: passed over when due, or late and never converted.
  uint64_t TakeDroppedFrames() { return dropped_.exchange(0); }
  void RecycleFrame(std::vector<uint8_t> buffer);
  // Moves audio of `serial` that starts before `until` seconds into `out`.
  void TakeAudio(uint64_t serial, double until, std::deque<AudioChunk>& out);

 private:
  friend class SessionWorker;

  SessionParams params_;
  Interrupter interrupter_;
  std::atomic<bool> finished_{false};
  std::atomic<double> position_{0};
  std::atomic<uint64_t> dropped_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<SessionEvent> events_;
  std::deque<VideoFrame> frames_;
  std::vector<std::vector<uint8_t>> spareBuffers_;
  std::deque<AudioChunk> audio_;
  size_t queuedAudioSamples_ = 0;
  std::optional<std::pair<double, uint64_t>> pendingSeek_;

  std::thread thread_;
};

}  // namespace strata::video::detail
