// The video-recorder component the scene links the screen recorder to: records what the window
// shows and the program's own sound into an MP4 file. Frames are read back asynchronously from
// the renderer (one frame late, never stalling the loop) and the sound is a tap on the mixer's
// output, so the recording has exactly the samples the device plays, even a silent one.
//
// Timing: the video runs at a constant `frameRate`; slot n shows at n / frameRate seconds of
// scene time after the start. A slot whose frame was not drawn or could not be read back
// repeats the frame before it; frames drawn faster than the rate share a slot. The sound is
// kept within kAudioDriftLimit of the picture: a stalled device is filled with silence, a
// device running ahead is cut back.
//
// Main thread only. Backends: render::Renderer and audio::Mixer from the scene's registry.
// Each recording encodes on its own worker thread, so a new one may start while the last one
// is still being finished; their outcomes arrive in Update().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/scene.h"
#include "recording/mp4_recorder.h"
#include "render/render_types.h"

namespace strata::audio {
class Mixer;
class OutputTap;
}  // namespace strata::audio
namespace strata::render {
class Renderer;
}

namespace strata::recording {

class VideoRecorder : public engine::Component {
  STRATA_COMPONENT(VideoRecorder)
 public:
  // Settings of the component in the scene.
  int frameRate = 30;
  Mp4Recorder::Limits limits;

  static constexpr double kAudioDriftLimit = 0.2;  // seconds

  // Records into `path`, replacing a file there, from this frame on. Ignored while
  // recording. Returns at once: a recording that cannot start is reported through
  // onRecordingFailed from a later Update().
  virtual void StartRecording(const std::filesystem::path& path);
  // Returns at once; the file is finished afterwards, then OutputPath() names it and
  // onRecordingComplete is raised.
  virtual void StopRecording();
  // Stops a running recording and blocks until every file has been finished (at most
  // Mp4Recorder::kDestroyWait each), raising the outcomes: the end of the program.
  virtual void FinishAll();

  // Raised once per finished recording, on the main thread.
  engine::Event<> onRecordingComplete;
  // Raised once per recording that could not be made, with the reason; no file is left under
  // its name. The error line is already in the log.
  engine::Event<std::string> onRecordingFailed;

  // The full path of the file that finished last.
  virtual const std::filesystem::path& OutputPath() const { return outputPath_; }
  virtual bool IsRecording() const { return current_ != nullptr; }
  // True for the file of the running recording and of recordings still being finished.
  virtual bool IsWriting(const std::filesystem::path& path) const;

  // The frame loop calls this once per frame after everything is drawn and before the frame
  // is presented, with the size of what was drawn in pixels. While recording it starts the
  // frame's read-back when the frame begins a new slot.
  void CaptureFrame(int width, int height);

  // Figures of the running or last recording.
  struct Stats {
    int64_t slots = 0;          // video frames in the file
    int64_t captured = 0;       // slots with a frame of their own
    int64_t repeated = 0;       // slots that repeat the frame before (late, missed, dropped)
    int64_t dropped = 0;        // read-back frames the encoder queue had no room for
    int64_t shared = 0;         // drawn frames not read back: their slot already had one
    int64_t audioFrames = 0;    // sample frames written, silence included
    int64_t silenceFrames = 0;  // of which silence put in for sound that did not come
    int64_t cutFrames = 0;      // sample frames thrown away because the device ran ahead
    // Sound ahead of the picture (negative: behind) when the stop was asked, in seconds,
    // before the end was evened out.
    double endOffsetSeconds = 0;
  };
  Stats GetStats() const;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  struct Finishing {
    std::unique_ptr<Mp4Recorder> recorder;
    std::filesystem::path path;
  };

  int64_t SlotAt(engine::Nanos time) const;
  int64_t AudioFramesAt(engine::Nanos time) const;
  // The clock's time now, later than the frame's time by what the frame has done so far: the
  // sound is tapped in real time.
  engine::Nanos Now() const;
  int64_t AudioFramesForSlots(int64_t slots) const;
  void TakeReadbacks(bool wait);
  void PumpAudio(int64_t targetFrames, int64_t limitFrames);
  // `frames` of silence into the file, counted as written and as silence.
  void WriteSilence(int64_t frames);
  int64_t DriftFrames() const;  // kAudioDriftLimit in sample frames
  void EndCapture();
  void ReleaseCapture();  // the tap and the read-backs of the recording that ends
  void DeliverOutcomes();
  // What became of `recorder` since the last call, delivered once.
  struct Outcome {
    bool done = false;
    bool completed = false;
    std::string failure;
  };
  static Outcome Poll(Mp4Recorder& recorder);

  render::Renderer* renderer_ = nullptr;
  audio::Mixer* mixer_ = nullptr;
  audio::OutputTap* tap_ = nullptr;
  int lastWidth_ = 0, lastHeight_ = 0;

  std::unique_ptr<Mp4Recorder> current_;
  std::filesystem::path currentPath_;
  engine::Nanos startTime_ = 0;
  int64_t nextSlot_ = 0;
  std::vector<int64_t> pendingSlots_;  // read-backs in flight, oldest first
  render::Image picture_;
  std::vector<float> audioScratch_;
  Stats stats_;
  int64_t audioRate_ = 48000;

  std::vector<Finishing> finishing_;
  std::vector<std::string> startFailures_;  // delivered by the next Update
  std::filesystem::path outputPath_;
};

}  // namespace strata::recording
