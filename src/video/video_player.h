// VideoPlayer: plays a local video file or an http/https video for a media layer, handing
// each due frame to the owner's sink (as RGBA, or as the decoder's YUV planes when the owner
// turns them into colour itself) and the sound, as float stereo, to the owner's push stream.
//
// Threads: every method, and every callback and sink, runs on the main thread. Opening and
// decoding run on a worker thread per preparation; their results wait in queues that Update()
// (call it once per frame) drains. Audio is pushed from Update(), never from the worker.
//
// Feature checklist: prepare asynchronously with a stall timeout; play, pause, stop, seek,
// loop; frame skipping against the playback clock (a late frame is dropped before it is
// converted or handed over); error and end notifications; local files
// opened by path with only the "file" protocol; web addresses with http/https only; frames
// larger than 8192x8192 refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_drops.h"
#include "video/picture.h"

struct SwsContext;

namespace strata::video {

namespace detail {
class PlaybackSession;
struct AudioChunk;
struct VideoFrame;
}  // namespace detail

class VideoPlayer {
 public:
  // Called from Update() when preparation or playback fails; the player is then stopped.
  using ErrorHandler = std::function<void(VideoPlayer&, const std::string& message)>;
  // Called from Update() when playback reaches the end (also at each wrap when looping).
  using EndHandler = std::function<void(VideoPlayer&)>;
  // Receives the newest due frame at the video's own size, top row first. RGBA unless planes
  // were asked for (SetPlanarFrames). The pointers are valid only during the call.
  using FrameSink = std::function<void(const Picture& picture)>;
  // Takes up to `frames` stereo frames (2 floats each) and returns how many it accepted;
  // must not block. What it refuses is offered again on the next Update (or dropped once late).
  using AudioSink = std::function<size_t(const float* interleaved, size_t frames)>;
  // The playback clock in seconds; only differences are used. Real time by default.
  using Clock = std::function<double()>;

  VideoPlayer();
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // A local path, "file://" followed by a path, or an http/https address. Stops playback.
  void SetUrl(std::string url);
  const std::string& Url() const { return url_; }

  // Starts opening the URL on a worker; IsPrepared() turns true on a later Update(), or the
  // error handler is called. Preparing again drops the result of the earlier preparation.
  void Prepare();
  bool IsPrepared() const { return prepared_; }

  // Plays from the current position; prepares first when needed. IsPlaying() is true at once.
  void Play();
  void Pause();
  // Releases the decoder: not prepared, not playing, position 0.
  void Stop();
  bool IsPlaying() const { return playing_; }

  // Playback position in seconds.
  double Time() const;
  // Seconds, clamped to [0, Length()]. Frames before the target are decoded but not shown.
  void Seek(double seconds);
  void SetLoop(bool loop) { loop_ = loop; }
  bool IsLooping() const { return loop_; }

  // Known once prepared; 0 before.
  double Length() const { return length_; }
  int Width() const { return width_; }    // 0 without a video stream
  int Height() const { return height_; }  // 0 without a video stream
  bool HasAudio() const { return hasAudio_; }

  void SetErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }
  void SetEndHandler(EndHandler handler) { onEnd_ = std::move(handler); }
  void SetFrameSink(FrameSink sink) { frameSink_ = std::move(sink); }
  // With planes on, 8-bit YUV and NV12 frames reach the sink as the decoder's planes; other
  // formats are still converted to RGBA.
  void SetPlanarFrames(bool on) { planar_ = on; }
  // The rate (Hz) takes effect from the next preparation. An empty sink turns sound off.
  void SetAudioOutput(int sampleRate, AudioSink push);
  // Gain applied to the pushed sound, 0..1.
  void SetVolume(float volume) { volume_ = volume; }
  float Volume() const { return volume_; }

  // How long opening, probing or any later read may stall before the error handler is called.
  void SetStallTimeout(double seconds) { stallTimeout_ = seconds; }
  void SetClock(Clock clock);

  // Main loop, once per frame: delivers notifications, the due frame and due sound.
  void Update();

  // Since the player was made: frames handed to the sink, and frames decoded but dropped: a
  // newer one was already well due, or the frame was far behind the clock.
  uint64_t FramesShown() const { return framesShown_; }
  uint64_t FramesDropped() const { return drops_.Total(); }
  const FrameDrops& DropsByCause() const { return drops_; }

 private:
  double Position() const;
  void Restart(double seconds);  // seek without touching the playing state
  void EndSession();
  void ReapRetired();
  void PushAudio(double position);
  void Deliver(detail::VideoFrame& frame);

  std::string url_;
  bool prepared_ = false;
  bool playing_ = false;
  bool loop_ = false;
  bool hasAudio_ = false;
  double length_ = 0;
  int width_ = 0;
  int height_ = 0;

  // Position = basePosition_ + (clock - baseClock_) while playing and prepared, and not
  // waiting for the first frame once prepared or after a seek or a loop (holdSince_ is when
  // that began).
  double basePosition_ = 0;
  double baseClock_ = 0;
  std::optional<double> holdSince_;
  uint64_t serial_ = 0;
  uint64_t framesShown_ = 0;
  FrameDrops drops_;
  bool eofSeen_ = false;
  double endTime_ = 0;
  // Changes whenever the session is replaced, so Update() notices a callback that did so.
  uint64_t generation_ = 0;

  double stallTimeout_ = 15;
  int audioRate_ = 0;
  float volume_ = 1;
  Clock clock_;
  ErrorHandler onError_;
  EndHandler onEnd_;
  FrameSink frameSink_;
  AudioSink audioSink_;

  std::optional<std::string> deferredError_;  // a refused URL, reported on the next Update
  std::unique_ptr<detail::PlaybackSession> session_;
  std::vector<std::unique_ptr<detail::PlaybackSession>> retired_;
  std::deque<detail::AudioChunk> pendingAudio_;
  size_t pendingAudioOffset_ = 0;  // samples of pendingAudio_.front() already pushed
  std::vector<float> scratch_;
  bool planar_ = false;
  SwsContext* sws_ = nullptr;  // for frames handed over as RGBA
  std::vector<uint8_t> rgba_;
};

}  // namespace strata::video
