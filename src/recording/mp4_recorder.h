// The platform screen recorder: takes the program's rendered frames and mixed sound and writes
// them to an MP4 file (H.264 + AAC stereo). Serves the recording subsystem's screen recorder.
//
// Thread: every method is called from the main thread. Encoding runs on a worker thread per
// recording; its outcome comes back through a queue that Update() polls once per frame, and the
// callbacks run inside Update() on the main thread.
//
// Feature checklist:
//  - H.264 (libx264, yuv420p, preset veryfast) + AAC stereo in MP4, index at the front,
//    edit lists for the encoders' start delays (picture and sound both start at 0).
//  - Odd sizes are rounded down to even; pictures of another size are scaled.
//  - While recording, the file is a fragmented MP4 "<stem>.part.mp4" in the target folder
//    (created when missing), written out fragment by fragment, so a recording cut off by a
//    crash or a kill still plays up to its last fragment (about two seconds before the cut).
//    When finished it is rewritten as an ordinary MP4 under the final name, so a failed
//    recording never leaves a file under the final name. A recording that fails mid-way (a
//    full disk) keeps its partial file when that holds pictures, and the failure names it.
//  - Constant frame rate: every frame slot gets a picture. A slot with no picture of its own
//    (the program was late, or its picture did not fit the queue) repeats the one before it;
//    a repeat costs the queue nothing.
//  - Pushes never wait for the encoder: they go into a bounded queue and drop (and count)
//    what does not fit. Dropped sound is replaced by silence to keep picture and sound in step.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace strata::recording {

class Mp4Recorder {
 public:
  // How much may wait for the encoder before pushes are dropped. A picture is dropped when
  // either video bound would be passed; a block of sound when the sound bound would be.
  struct Limits {
    size_t maxQueuedFrames = 120;                 // 4 s at 30 fps
    size_t maxQueuedVideoBytes = 64u << 20;       // about 8 pictures of 1920x1080 RGBA
    double maxQueuedAudioSeconds = 4.0;
  };

  Mp4Recorder();
  explicit Mp4Recorder(Limits limits);
  // Stops a running recording and waits up to kDestroyWait for its file to be finished; past
  // that the worker is left to end on its own and the file is given up (no callback either way).
  ~Mp4Recorder();
  Mp4Recorder(const Mp4Recorder&) = delete;
  Mp4Recorder& operator=(const Mp4Recorder&) = delete;

  static constexpr std::chrono::seconds kDestroyWait{10};

  // Begins a recording to `file` (its folder is created when missing). Sizes in pixels, odd
  // ones rounded down to even; `fps` frames per second (1 to 240); `audioRate` in Hz, one of
  // the AAC rates (8000 ... 96000). Returns false, and changes nothing, while recording or
  // finishing and for arguments out of range. Failures to create the file come later, as
  // onFailed from Update().
  bool Start(std::filesystem::path file, int width, int height, int fps, int audioRate);

  // The name a recording to `file` has while it is being written.
  static std::filesystem::path TemporaryPath(const std::filesystem::path& file);

  // A rendered picture for frame slot `slot` (slot n shows at n / fps seconds), RGBA 8 bits
  // per channel, top row first, rows packed (width * 4 bytes); the recorder takes the buffer.
  // Slots must grow: a slot at or before the last one pushed is skipped; slots left out
  // before it repeat the picture before them (the first picture fills the slots before it).
  void PushVideoSlot(std::vector<uint8_t> rgba, int width, int height, int64_t slot);
  // Repeats the last picture up to slot `slotCount - 1`, so the file has at least `slotCount`
  // frames (the end of a recording whose last frames were not drawn).
  void PadVideoTo(int64_t slotCount);
  // A buffer for the next PushVideoSlot, from the ones the encoder is done with (may be
  // empty), so steady recording does not allocate a picture per frame.
  std::vector<uint8_t> TakeSpareBuffer();
  // Slots pushed or padded so far.
  int64_t VideoSlots() const { return lastSlot_ + 1; }

  // A rendered picture, RGBA 8 bits per channel, top row first, rows packed (width * 4 bytes).
  // Copied before returning. `timeSeconds` is the program's time of the picture; the first
  // picture is time 0 of the file and each later one lands on the frame slot of its time, so a
  // picture whose slot is already taken is skipped (not counted as dropped).
  void PushVideoFrame(const uint8_t* rgba, int width, int height, double timeSeconds);
  // The program's mixed sound at the recording's audio rate: `frames` stereo sample frames,
  // interleaved left/right. Copied before returning.
  void PushAudio(const float* interleavedStereo, size_t frames);
  // `frames` stereo frames of silence (sound the program could not deliver in time).
  void PushSilence(size_t frames);

  // Ends the recording; the worker finishes the file afterwards. No-op when not recording.
  void Stop();

  // Delivers the outcome of a finished recording: onCompleted (FinishedPath() then names the
  // file) or onFailed(message), exactly once per recording. Call once per frame.
  void Update();
  // Blocks until the worker has finished the file (or given up), at most `timeout`; true when
  // it has, so the next Update() delivers the outcome. True at once when nothing runs. For the
  // end of the program, after Stop().
  bool WaitUntilFinished(std::chrono::milliseconds timeout);

  // Between Start and Stop (or until a failure has been delivered).
  bool IsRecording() const { return recording_; }
  // After Stop until the outcome has been delivered by Update().
  bool IsFinishing() const { return finishing_; }
  // The file of the last recording that completed; empty before the first.
  const std::filesystem::path& FinishedPath() const { return finishedPath_; }

  // Figures of the current or last recording.
  int64_t DroppedVideoFrames() const { return droppedVideo_; }
  int64_t DroppedAudioFrames() const { return droppedAudio_; }
  int64_t SkippedVideoFrames() const { return skippedVideo_; }
  // Slots that repeat the picture before them (dropped pictures included).
  int64_t RepeatedVideoFrames() const { return repeatedVideo_; }
  int64_t EncodedVideoFrames() const;

  std::function<void()> onCompleted;
  std::function<void(std::string message)> onFailed;

  struct Session;  // shared with the worker

 private:
  Limits limits_;
  std::shared_ptr<Session> session_;
  std::thread worker_;
  bool recording_ = false;
  bool finishing_ = false;
  std::filesystem::path recordingPath_;
  std::filesystem::path finishedPath_;
  int fps_ = 30;
  int audioRate_ = 48000;
  bool haveFirstFrame_ = false;
  double firstFrameTime_ = 0.0;
  int64_t lastSlot_ = -1;
  int64_t droppedVideo_ = 0;
  int64_t droppedAudio_ = 0;
  int64_t skippedVideo_ = 0;
  int64_t repeatedVideo_ = 0;

  void QueueRepeats(int64_t untilSlot);  // repeats for the slots after lastSlot_ up to it
};

}  // namespace strata::recording
