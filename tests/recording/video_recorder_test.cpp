// The video-recorder component on the null renderer and a mixer pulled by hand: constant frame
// rate whatever the drawing rate, the mixer's sound in step, failures reported, files finished.
#include "recording/video_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "fixtures/scene_fixture.h"
#include "recording/mp4_probe.h"
#include "render/null_renderer.h"

namespace strata::recording {
namespace {

namespace fs = std::filesystem;
using testing::EstimateFrequency;
using testing::ProbeFile;

constexpr int kRate = 48000;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::vector<float> Tone(double frequency, size_t frames) {
  std::vector<float> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * i / kRate));
    s[2 * i] = s[2 * i + 1] = v;
  }
  return s;
}

class VideoRecorderTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    scene->Backends().Provide<audio::Mixer>(&mixer);
    recorder = scene->CreateObject("VideoRecorder")->AddComponent<VideoRecorder>();
    recorder->onRecordingComplete.Subscribe([this] { ++completed; });
    recorder->onRecordingFailed.Subscribe([this](std::string why) { failures.push_back(why); });
    // A looping 440 Hz tone: exactly 440 periods in a second, so the loop has no seam.
    const audio::ClipId clip = mixer.CreateClip(Tone(440, kRate), 2, kRate);
    const audio::SourceId source = mixer.CreateSource();
    mixer.SetClip(source, clip);
    mixer.SetLoop(source, true);
    mixer.Play(source);
    FirstFrame();
  }

  // One frame `dt` after the last: updates (and `inUpdate`, where the screen recorder would
  // start or stop), then the device plays the frame's sound (unless it stalls), then the frame
  // is drawn and captured (unless the program skips drawing it).
  void Frame(double dt, bool draw = true, bool sound = true, const std::function<void()>& inUpdate = {}) {
    clock.Advance(engine::Seconds(dt));
    input.BeginFrame();
    scene->BeginFrame();
    scene->RunStarts();
    scene->RunUpdates();
    if (inUpdate) inUpdate();
    scene->RunRoutines();
    soundOwed += dt * kRate;
    const auto frames = static_cast<size_t>(soundOwed);
    soundOwed -= static_cast<double>(frames);
    if (sound && frames > 0) device.Render(frames);
    if (draw) {
      renderer.BeginFrame(kWidth, kHeight, render::Color{0.2f, 0.6f, 1, 1});
      renderer.EndFrame();
      recorder->CaptureFrame(kWidth, kHeight);
    }
    scene->EndFrame();
  }
  void Run(double seconds, double dt, bool sound = true) {
    const engine::Nanos until = clock.Now() + engine::Seconds(seconds);
    while (clock.Now() + engine::Seconds(dt) / 2 < until) Frame(dt, true, sound);
  }
  // The frame `dt` later asks for the stop before it is drawn, as the shortcut does.
  void StopIn(double dt) {
    Frame(dt, true, true, [this] { recorder->StopRecording(); });
  }
  // Frames on as the program would until `count` outcomes have arrived (bounded by real time).
  void WaitForOutcome(size_t count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (static_cast<size_t>(completed) + failures.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frame(0.01, false, false);
    }
  }
  fs::path File(const char* name) const { return temp.path() / "Recordings" / name; }

  render::NullRenderer renderer;
  audio::Mixer mixer{kRate};
  audio::NullAudioDevice device{mixer};
  double soundOwed = 0;
  VideoRecorder* recorder = nullptr;
  int completed = 0;
  std::vector<std::string> failures;
};

struct RateCase {
  const char* name;
  double drawInterval;  // seconds between drawn frames
  bool sound;           // false: the device pulls nothing (stalled or absent)
};

class VideoRecorderRateTest : public VideoRecorderTest,
                              public ::testing::WithParamInterface<RateCase> {};

TEST_P(VideoRecorderRateTest, FileKeepsThirtyFramesASecondAndTheSoundInStep) {
  const RateCase& c = GetParam();
  Frame(c.drawInterval);  // something drawn before the start
  const fs::path file = File("rate.mp4");
  Frame(c.drawInterval, true, c.sound, [&] { recorder->StartRecording(file); });
  EXPECT_TRUE(recorder->IsRecording());
  Run(2.0 - c.drawInterval, c.drawInterval, c.sound);
  StopIn(c.drawInterval);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_TRUE(recorder->IsWriting(file));
  WaitForOutcome();
  ASSERT_EQ(completed, 1) << (failures.empty() ? "" : failures[0]);
  EXPECT_EQ(recorder->OutputPath(), file);
  EXPECT_FALSE(recorder->IsWriting(file));

  const auto stats = recorder->GetStats();
  EXPECT_EQ(stats.slots, 60);
  EXPECT_EQ(stats.captured + stats.repeated, stats.slots);
  EXPECT_EQ(stats.audioFrames, 2 * kRate);
  const testing::Probe probe = ProbeFile(file);
  ASSERT_TRUE(probe.opened);
  EXPECT_EQ(probe.video, AV_CODEC_ID_H264);
  EXPECT_EQ(probe.audio, AV_CODEC_ID_AAC);
  EXPECT_EQ(probe.width, kWidth);
  EXPECT_EQ(probe.videoPackets, 60);
  EXPECT_DOUBLE_EQ(probe.frameRate, 30.0);
  EXPECT_NEAR(probe.duration, 2.0, 0.05);

  int rate = 0;
  const auto left = testing::DecodeLeftChannel(file, rate);
  ASSERT_EQ(rate, kRate);
  EXPECT_NEAR(static_cast<double>(left.size()) / kRate, 2.0, 0.05);
  if (c.sound) {
    // Away from the ends, where the encoder's start and the evened-out end sit.
    const std::vector<float> middle(left.begin() + kRate / 4, left.begin() + kRate * 7 / 4);
    EXPECT_NEAR(EstimateFrequency(middle, rate), 440.0, 0.5);
  } else {
    // No sound came: the track is silence of the full length.
    float peak = 0;
    for (float v : left) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(DrawingRates, VideoRecorderRateTest,
                         ::testing::Values(RateCase{"SixtyHertz", 1.0 / 60, true},
                                           RateCase{"ThirtyHertz", 1.0 / 30, true},
                                           RateCase{"LateFramesAtTwentyHertz", 1.0 / 20, true},
                                           RateCase{"OddRate", 1.0 / 47, true},
                                           RateCase{"NoSoundFromTheDevice", 1.0 / 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoRecorderTest, DeviceRunningAheadOrBehindIsEvenedOutAtTheEnd) {
  Frame(1.0 / 60);
  const fs::path file = File("drift.mp4");
  recorder->StartRecording(file);
  // The device plays a tenth of a second ahead of the frames, then stalls for half a second.
  device.Render(kRate / 10);
  Run(1.0, 1.0 / 60);
  Run(0.5, 1.0 / 60, /*sound=*/false);
  Run(0.5 - 1.0 / 60, 1.0 / 60);
  StopIn(1.0 / 60);
  WaitForOutcome();
  ASSERT_EQ(completed, 1);
  const auto stats = recorder->GetStats();
  EXPECT_EQ(stats.slots, 60);
  EXPECT_EQ(stats.audioFrames, 2 * kRate);
  EXPECT_GT(stats.silenceFrames, kRate / 4);  // the stall became silence
  EXPECT_NEAR(ProbeFile(file).duration, 2.0, 0.05);
}

TEST_F(VideoRecorderTest, StartBeforeAnythingIsDrawnFailsWithTheReason) {
  recorder->StartRecording(File("early.mp4"));
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_TRUE(failures.empty());  // reported from the next frame, not inside the call
  Frame(0.01);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "nothing has been drawn yet");
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "early.mp4"));
  EXPECT_FALSE(fs::exists(File("early.mp4")));
}

TEST_F(VideoRecorderTest, FolderThatCannotBeWrittenFailsAndTheNextRecordingWorks) {
  Frame(1.0 / 30);
  const fs::path blocker = temp.path() / "blocker";
  std::ofstream(blocker) << "x";
  recorder->StartRecording(blocker / "no.mp4");
  Run(0.3, 1.0 / 30);
  WaitForOutcome();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_FALSE(failures[0].empty());
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(mixer.OutputTapEnabled());

  failures.clear();
  const fs::path file = File("after.mp4");
  recorder->StartRecording(file);
  Run(0.5 - 1.0 / 30, 1.0 / 30);
  StopIn(1.0 / 30);
  WaitForOutcome();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(ProbeFile(file).videoPackets, 15);
}

TEST_F(VideoRecorderTest, NextRecordingMayStartWhileTheLastIsFinishing) {
  Frame(1.0 / 30);
  const fs::path first = File("first.mp4");
  const fs::path second = File("second.mp4");
  recorder->StartRecording(first);
  Run(0.5 - 1.0 / 30, 1.0 / 30);
  Frame(1.0 / 30, true, true, [&] {
    recorder->StartRecording(second);  // ignored while recording
    recorder->StopRecording();
    recorder->StartRecording(second);
  });
  EXPECT_TRUE(recorder->IsWriting(first));
  EXPECT_TRUE(recorder->IsWriting(second));
  Run(0.5 - 1.0 / 30, 1.0 / 30);
  StopIn(1.0 / 30);
  WaitForOutcome(2);
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(ProbeFile(first).videoPackets, 15);
  EXPECT_EQ(ProbeFile(second).videoPackets, 15);
}

TEST_F(VideoRecorderTest, DestroyedWhileRecordingLeavesAFinishedFile) {
  Frame(1.0 / 30);
  const fs::path file = File("quit.mp4");
  Frame(1.0 / 30, true, true, [&] { recorder->StartRecording(file); });
  Run(1.0 - 1.0 / 30, 1.0 / 30);
  scene->Destroy(&recorder->Object());
  Frame(1.0 / 30, false);
  EXPECT_EQ(completed, 1);  // reported before it went
  EXPECT_FALSE(fs::exists(Mp4Recorder::TemporaryPath(file)));
  const testing::Probe probe = ProbeFile(file);
  ASSERT_TRUE(probe.opened);
  EXPECT_EQ(probe.videoPackets, 30);
  EXPECT_FALSE(mixer.OutputTapEnabled());
}

}  // namespace
}  // namespace strata::recording
