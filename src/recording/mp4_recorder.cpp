/*
 * Takes pictures and sound from the program and has a worker thread encode them, so that pushing
 * costs a copy and not an encode. Start launches RunWorker, the push calls queue items in a
 * Session under its mutex, and the worker feeds them in order to its Mp4Encoder. Stop only asks
 * for the end; the worker then drains the queue, finishes the file and rewrites it under its final
 * name. Update has to be polled, as it joins the worker and runs the callbacks. Full queues turn
 * pictures into repeats and sound into silence, which keeps the timeline whole.
 */
#include "recording/mp4_recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "recording/mp4_encoder.h"

namespace strata::recording {
namespace {

// Also keeps size sums small: the largest picture is 8192 * 8192 * 4 = 268435456 bytes.
constexpr int kMaxSide = 8192;
constexpr int kMaxFps = 240;
// Start checks the rate against this list, so an unsupported one is refused at once instead of
// failing later on the worker.
constexpr std::array<int, 13> kAacRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
// Spare picture buffers kept for reuse, so steady recording does not allocate per frame.
constexpr size_t kMaxSpareBuffers = 4;

// Owns a copy of the pixels, so the caller may reuse its own buffer straight away. `pts` is the
// slot number, counted in frames of 1/fps.
struct VideoItem {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
  int64_t pts = 0;
};
struct AudioItem {
  std::vector<float> samples;  // interleaved stereo
};
// Carries a count instead of zeros, so a long gap takes no room in the queue.
struct SilenceItem {
  size_t frames = 0;
};
// Holds no pixels and is not counted against the queue limits, so slots can still be filled when
// pictures have to be dropped.
struct RepeatItem {
  int64_t pts = 0;
};
using Item = std::variant<VideoItem, AudioItem, SilenceItem, RepeatItem>;

// `file` is the name the recording ends up with, while `settings.file` is the partial name it is
// written under.
struct Job {
  std::filesystem::path file;
  Mp4Encoder::Settings settings;
};

}  // namespace

// Shared by the recorder and its worker through a shared_ptr, so it survives whichever goes first.
// The mutex guards everything but the two atomics.
struct Mp4Recorder::Session {
  std::mutex mutex;
  std::condition_variable wake;  // the worker waits for items; the destructor waits for done
  std::deque<Item> queue;
  // These three totals cover items still in the queue; the one being encoded has already been
  // subtracted.
  size_t queuedFrames = 0;
  size_t queuedVideoBytes = 0;
  size_t queuedAudioFrames = 0;
  size_t pendingSilence = 0;  // dropped sound still to be written as silence
  std::vector<std::vector<uint8_t>> spare;
  bool stopRequested = false;
  // Ends the work without draining the queue, whereas `stopRequested` lets the worker write
  // everything queued first.
  bool abandon = false;
  bool done = false;
  std::optional<std::string> failure;  // set with done when the recording failed
  std::atomic<bool> failed{false};     // lets pushes stop copying once the worker gave up
  std::atomic<int64_t> encodedFrames{0};
};

namespace {

using Session = Mp4Recorder::Session;

// Runs until the queue is empty after a stop, or until an error or abandonment. Items are moved
// out under the lock and encoded outside it, so a slow picture does not block the pushing side.
base::Status Encode(Session& session, Mp4Encoder& encoder) {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(session.mutex);
      session.wake.wait(lock, [&] {
        return !session.queue.empty() || session.stopRequested || session.abandon;
      });
      // Tested before the queue, so abandoning takes effect with items still waiting. It is seen
      // between items, not in the middle of one.
      if (session.abandon) return base::Fail("the recorder went away before the file was done");
      if (session.queue.empty()) return base::Ok{};  // stopped and drained
      item = std::move(session.queue.front());
      session.queue.pop_front();
      if (auto* video = std::get_if<VideoItem>(&item)) {
        session.queuedFrames -= 1;
        session.queuedVideoBytes -= video->rgba.size();
      } else if (auto* audio = std::get_if<AudioItem>(&item)) {
        session.queuedAudioFrames -= audio->samples.size() / 2;
      }
    }
    base::Status status = base::Ok{};
    if (auto* video = std::get_if<VideoItem>(&item)) {
      status = encoder.AddVideo(video->rgba.data(), video->width, video->height, video->pts);
      // Counts pictures from the program; repeats are left out.
      if (status) session.encodedFrames.fetch_add(1);
      std::lock_guard lock(session.mutex);
      if (session.spare.size() < kMaxSpareBuffers) session.spare.push_back(std::move(video->rgba));
    } else if (auto* audio = std::get_if<AudioItem>(&item)) {
      status = encoder.AddAudio(audio->samples.data(), audio->samples.size() / 2);
    } else if (auto* repeat = std::get_if<RepeatItem>(&item)) {
      status = encoder.RepeatVideo(repeat->pts);
    } else {
      status = encoder.AddSilence(std::get<SilenceItem>(item).frames);
    }
    if (!status) return status;
  }
}

base::Status Record(Session& session, const Job& job) {
  const std::filesystem::path folder = job.file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::Fail("cannot create the folder " + folder.string() + ": " + ec.message());
  }
  // Its scope matters: when this function returns early, the destructor closes the partial file
  // before RunWorker reads it back.
  Mp4Encoder encoder;
  base::Status status = encoder.Open(job.settings);
  if (status) status = Encode(session, encoder);
  if (status) status = encoder.Finish();
  if (!status) return status;
  // The fragmented file plays everywhere that matters, but an ordinary MP4 with its index in
  // front seeks at once and suits every player; when the rewrite fails the fragmented one is
  // kept rather than lose the recording.
  std::error_code ec;
  // The rewrite goes to a name of its own, so the final name never shows a half-written file:
  // clip.part.mp4 becomes clip.part.mp4.finishing and then clip.mp4.
  const std::filesystem::path plain = job.settings.file.string() + ".finishing";
  auto remuxed = RemuxToPlainMp4(job.settings.file, plain);
  if (remuxed) {
    std::filesystem::rename(plain, job.file, ec);
    if (!ec) {
      std::filesystem::remove(job.settings.file, ec);
      return base::Ok{};
    }
    // Folds a failed rename into the same result as a failed rewrite, so both take the fallback
    // below.
    remuxed = base::Fail(ec.message());
  }
  // There may be nothing to remove, and the outcome is ignored; the rename that follows sets `ec`
  // afresh.
  std::filesystem::remove(plain, ec);
  base::LogWarning("Keeping the recording as written (" + remuxed.error() + ")");
  std::filesystem::rename(job.settings.file, job.file, ec);
  if (ec) return base::Fail("cannot move the recording to " + job.file.string() + ": " + ec.message());
  return base::Ok{};
}

// Takes the session and job by value, so a detached worker keeps what it needs after the recorder
// is gone. Every outcome ends in `done`, which Update and the waiting calls depend on.
void RunWorker(std::shared_ptr<Session> session, Job job) {
  base::Status status = base::Fail("the recording stopped unexpectedly");
  try {
    status = Record(*session, job);
  } catch (const std::exception& e) {  // allocation failures; never let one end the program
    status = base::Fail(std::string("recording failed: ") + e.what());
  }
  if (!status) {
    // What reached the disk before the failure (a full disk, say) still plays: keep it under
    // its partial name rather than lose it.
    std::error_code ec;
    std::string error = status.error();
    if (HoldsPictures(job.settings.file)) {
      error += "; what was recorded is kept in " + job.settings.file.filename().string();
    } else {
      std::filesystem::remove(job.settings.file, ec);
    }
    base::LogError("Recording to " + job.file.string() + " failed: " + error);
    status = base::Fail(error);
  }
  std::lock_guard lock(session->mutex);
  if (!status) {
    session->failed = true;
    session->failure = status.error();
  }
  // After a failure items may remain; clearing them frees their pictures now rather than with the
  // session.
  session->queue.clear();
  session->done = true;
  // Wakes all waiters, since the destructor and WaitUntilFinished use the same condition variable
  // as the worker.
  session->wake.notify_all();
}

}  // namespace

Mp4Recorder::Mp4Recorder() : Mp4Recorder(Limits{}) {}

Mp4Recorder::Mp4Recorder(Limits limits) : limits_(limits) {}

// Destroying a joinable std::thread ends the program, so the worker is either joined or detached
// here. The wait is limited to kDestroyWait, and the callbacks do not run on this path because
// only Update calls them.
Mp4Recorder::~Mp4Recorder() {
  if (!worker_.joinable()) return;
  Stop();
  std::unique_lock lock(session_->mutex);
  if (session_->wake.wait_for(lock, kDestroyWait, [&] { return session_->done; })) {
    lock.unlock();
    worker_.join();
    return;
  }
  session_->abandon = true;
  session_->wake.notify_all();
  lock.unlock();
  base::LogWarning("The recorder was destroyed before its file was finished; giving it up");
  worker_.detach();  // it owns its share of the session and ends on its own
}

bool Mp4Recorder::Start(std::filesystem::path file, int width, int height, int fps,
                        int audioRate) {
  // A finished recording still counts as busy until Update has collected it.
  if (recording_ || finishing_) return false;
  // Rounds down to even sides, which 4:2:0 video needs: 1921x1081 becomes 1920x1080. A side of 1
  // becomes 0 and is caught by the check below.
  width &= ~1;
  height &= ~1;
  const bool rateOk = std::find(kAacRates.begin(), kAacRates.end(), audioRate) != kAacRates.end();
  if (file.empty() || file.filename().empty() || width < 2 || height < 2 || width > kMaxSide ||
      height > kMaxSide || fps < 1 || fps > kMaxFps || !rateOk) {
    base::LogWarning(fmt::format("Cannot record {}x{} at {} fps with sound at {} Hz to '{}'",
                                 width, height, fps, audioRate, file.string()));
    return false;
  }
  Job job;
  job.file = file;
  job.settings.file = TemporaryPath(file);
  job.settings.width = width;
  job.settings.height = height;
  job.settings.fps = fps;
  job.settings.audioRate = audioRate;

  auto session = std::make_shared<Session>();
  try {
    // Opening the file happens on the worker, so a path that cannot be written shows up as a
    // failure in Update and not as false here.
    worker_ = std::thread(RunWorker, session, std::move(job));
  } catch (const std::system_error& e) {
    base::LogError(std::string("Cannot start the recording thread: ") + e.what());
    return false;
  }
  // The members change only once the thread exists, so a failed start leaves the recorder as it
  // was.
  session_ = std::move(session);
  recordingPath_ = file;
  recording_ = true;
  fps_ = fps;
  audioRate_ = audioRate;
  haveFirstFrame_ = false;
  firstFrameTime_ = 0.0;
  // -1 means no slot is filled yet; PushVideoSlot recognises the first picture by it.
  lastSlot_ = -1;
  droppedVideo_ = droppedAudio_ = skippedVideo_ = repeatedVideo_ = 0;
  base::LogInfo("Recording to " + file.string());
  return true;
}

std::filesystem::path Mp4Recorder::TemporaryPath(const std::filesystem::path& file) {
  // Keeps the ending, so a file left by a crash opens in a player like any other.
  return file.parent_path() / (file.stem().string() + ".part" + file.extension().string());
}

void Mp4Recorder::PushVideoFrame(const uint8_t* rgba, int width, int height,
                                 double timeSeconds) {
  if (!recording_ || session_->failed) return;
  if (!rgba || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      !std::isfinite(timeSeconds))
    return;
  if (!haveFirstFrame_) {
    haveFirstFrame_ = true;
    firstFrameTime_ = timeSeconds;
  }
  // Time since the first picture, rounded to the nearest slot. At 30 fps, 0.04 s gives 1.2 and
  // slot 1, and 0.048 s gives 1.44, slot 1 again, so that picture is skipped before its pixels are
  // copied.
  const int64_t slot = std::llround((timeSeconds - firstFrameTime_) * fps_);
  if (slot <= lastSlot_) {
    ++skippedVideo_;
    return;
  }
  std::vector<uint8_t> buffer = TakeSpareBuffer();
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  buffer.resize(bytes);
  std::memcpy(buffer.data(), rgba, bytes);
  PushVideoSlot(std::move(buffer), width, height, slot);
}

// The buffer may be empty or still hold an old picture at its old size, so the caller must resize
// and overwrite it.
std::vector<uint8_t> Mp4Recorder::TakeSpareBuffer() {
  std::vector<uint8_t> buffer;
  if (!session_) return buffer;
  std::lock_guard lock(session_->mutex);
  if (!session_->spare.empty()) {
    buffer = std::move(session_->spare.back());
    session_->spare.pop_back();
  }
  return buffer;
}

// The caller must hold the session mutex. With lastSlot_ at 4 and `untilSlot` 7 it queues slots 5,
// 6 and 7 and leaves lastSlot_ at 7; a target already reached changes nothing.
void Mp4Recorder::QueueRepeats(int64_t untilSlot) {
  for (int64_t slot = lastSlot_ + 1; slot <= untilSlot; ++slot) {
    session_->queue.push_back(RepeatItem{slot});
    ++repeatedVideo_;
  }
  if (untilSlot > lastSlot_) lastSlot_ = untilSlot;
}

void Mp4Recorder::PushVideoSlot(std::vector<uint8_t> rgba, int width, int height, int64_t slot) {
  if (!recording_ || session_->failed) return;
  const size_t bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || rgba.size() < bytes ||
      slot < 0)
    return;
  if (slot <= lastSlot_) {
    ++skippedVideo_;
    return;
  }
  std::lock_guard lock(session_->mutex);
  // The first picture also stands for the slots before it: there is nothing else to show.
  const bool first = lastSlot_ < 0;
  // Fills the gap since the last picture: after slot 3, a picture for slot 6 first queues repeats
  // for 4 and 5.
  if (!first) QueueRepeats(slot - 1);
  // The first picture is exempt from the limits, because the encoder writes nothing for a repeat
  // until it has a picture.
  if (!first && (session_->queuedFrames + 1 > limits_.maxQueuedFrames ||
                 session_->queuedVideoBytes + bytes > limits_.maxQueuedVideoBytes)) {
    // The slot keeps the picture before it, so the video keeps its rate.
    ++droppedVideo_;
    QueueRepeats(slot);
    if (session_->spare.size() < kMaxSpareBuffers) session_->spare.push_back(std::move(rgba));
  } else {
    rgba.resize(bytes);
    // A first picture for slot 3 is stored at 0, and the QueueRepeats call below adds slots 1 to
    // 3. For later pictures that call finds the slot already filled and does nothing.
    lastSlot_ = first ? 0 : slot;
    session_->queuedFrames += 1;
    session_->queuedVideoBytes += bytes;
    session_->queue.push_back(VideoItem{std::move(rgba), width, height, lastSlot_});
    QueueRepeats(slot);
  }
  session_->wake.notify_one();
}

// Takes a count, not an index: 90 fills up to slot 89.
void Mp4Recorder::PadVideoTo(int64_t slotCount) {
  if (!recording_ || session_->failed || slotCount - 1 <= lastSlot_) return;
  std::lock_guard lock(session_->mutex);
  QueueRepeats(slotCount - 1);
  session_->wake.notify_one();
}

void Mp4Recorder::PushAudio(const float* interleavedStereo, size_t frames) {
  if (!recording_ || session_->failed || !interleavedStereo || frames == 0) return;
  // Sample frames, not floats: a limit of 2 seconds at 48000 Hz would allow 96000.
  const auto bound = static_cast<size_t>(limits_.maxQueuedAudioSeconds * audioRate_);
  {
    std::lock_guard lock(session_->mutex);
    if (session_->queuedAudioFrames + frames > bound) {
      droppedAudio_ += static_cast<int64_t>(frames);
      // Dropped sound is remembered by length and queued as silence before the next sound that
      // fits, so what follows stays in step with the picture.
      session_->pendingSilence += frames;
      return;
    }
  }
  // Copied between the two locked sections so the worker is not held up by the allocation.
  std::vector<float> samples(interleavedStereo, interleavedStereo + frames * 2);
  std::lock_guard lock(session_->mutex);
  if (session_->pendingSilence > 0) {
    session_->queue.push_back(SilenceItem{session_->pendingSilence});
    session_->pendingSilence = 0;
  }
  session_->queuedAudioFrames += frames;
  session_->queue.push_back(AudioItem{std::move(samples)});
  session_->wake.notify_one();
}

// Only adds to the gap and queues nothing; the next accepted sound or Stop turns it into an item.
void Mp4Recorder::PushSilence(size_t frames) {
  if (!recording_ || session_->failed || frames == 0) return;
  std::lock_guard lock(session_->mutex);
  session_->pendingSilence += frames;
}

// Returns without waiting for the file. A trailing gap is queued under the same lock that sets
// `stopRequested`, so the worker cannot finish without it.
void Mp4Recorder::Stop() {
  if (!recording_) return;
  recording_ = false;
  finishing_ = true;
  std::lock_guard lock(session_->mutex);
  if (session_->pendingSilence > 0) {
    session_->queue.push_back(SilenceItem{session_->pendingSilence});
    session_->pendingSilence = 0;
  }
  session_->stopRequested = true;
  session_->wake.notify_all();
}

void Mp4Recorder::Update() {
  if (!worker_.joinable()) return;
  std::optional<std::string> failure;
  {
    std::lock_guard lock(session_->mutex);
    if (!session_->done) return;
    failure = session_->failure;
  }
  worker_.join();
  // The worker can fail while recording is still on, without a Stop, so both flags are cleared
  // here. This comes before the callbacks, which lets them call Start again.
  recording_ = false;
  finishing_ = false;
  if (failure) {
    if (onFailed) onFailed(*failure);
    return;
  }
  finishedPath_ = recordingPath_;
  base::LogInfo(fmt::format("Recording finished: {} ({} frames, {} dropped)",
                            finishedPath_.string(), session_->encodedFrames.load(),
                            droppedVideo_));
  if (onCompleted) onCompleted();
}

// Waits without joining or reporting, so Update is still needed afterwards. With no worker there
// is nothing to wait for, and the result is true.
bool Mp4Recorder::WaitUntilFinished(std::chrono::milliseconds timeout) {
  if (!worker_.joinable()) return true;
  std::unique_lock lock(session_->mutex);
  return session_->wake.wait_for(lock, timeout, [&] { return session_->done; });
}

// The session is kept after the recording ends, so the count stays readable until the next Start
// replaces it.
int64_t Mp4Recorder::EncodedVideoFrames() const {
  return session_ ? session_->encodedFrames.load() : 0;
}

}  // namespace strata::recording
