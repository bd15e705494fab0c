// Records short synthetic clips with the MP4 recorder and reads the files back with libavformat.
#include "recording/mp4_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "base/log.h"
#include "recording/mp4_probe.h"

namespace strata::recording {
namespace {

namespace fs = std::filesystem;
using testing::DecodeFirstPicture;
using testing::HasFragments;
using testing::Probe;
using testing::ProbeFile;

constexpr int kRate = 48000;

// Eight vertical bars that move right by 4 pixels a frame in the top half; black below, so a
// picture stored upside down or unscaled shows in the decoded file.
std::vector<uint8_t> ColourBars(int width, int height, int frame) {
  static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                          {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                          {0, 0, 255},     {0, 0, 0}};
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  const int barWidth = std::max(1, width / 8);
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bar = ((x + frame * 4) / barWidth) % 8;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = kBars[bar][0];
      p[1] = kBars[bar][1];
      p[2] = kBars[bar][2];
      p[3] = 255;
    }
  }
  for (int y = height / 2; y < height; ++y)
    for (int x = 0; x < width; ++x) rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] = 255;
  return rgba;
}

// One frame's worth of a 440 Hz sine, continuing from `startFrame`.
std::vector<float> Sine(size_t frames, size_t startFrame) {
  std::vector<float> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(startFrame + i) / kRate;
    const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
  return samples;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("strata_recording_" + std::to_string(getpid())) / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    recorder_.onCompleted = [this] { ++completed_; };
    recorder_.onFailed = [this](std::string message) {
      ++failed_;
      failure_ = std::move(message);
    };
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }

  // Pushes `count` pictures `step` seconds apart with the matching sound, as fast as it can.
  void Push(int count, int width, int height, double step, int fps = 30) {
    const size_t samplesPerFrame = static_cast<size_t>(kRate / fps);
    for (int i = 0; i < count; ++i) {
      const auto frame = ColourBars(width, height, i);
      recorder_.PushVideoFrame(frame.data(), width, height, 1.0 + i * step);
      const auto sound = Sine(samplesPerFrame, samples_);
      samples_ += samplesPerFrame;
      recorder_.PushAudio(sound.data(), samplesPerFrame);
    }
  }

  // Calls Update as a main loop would until the outcome is delivered (bounded).
  void FinishAndWait() {
    recorder_.Stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder_.IsFinishing() && std::chrono::steady_clock::now() < deadline) {
      recorder_.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Later frames must not deliver the outcome again.
    for (int i = 0; i < 3; ++i) recorder_.Update();
  }

  // Files in the recording folder, to catch a leftover temporary file.
  std::vector<fs::path> FilesIn(const fs::path& folder) const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
  }

  fs::path dir_;
  Mp4Recorder recorder_;
  int completed_ = 0;
  int failed_ = 0;
  std::string failure_;
  size_t samples_ = 0;
};

TEST_F(RecorderTest, WritesH264AndAacOfTheRecordedLength) {
  const fs::path file = dir_ / "Recordings" / "clip.mp4";  // folder does not exist yet
  ASSERT_TRUE(recorder_.Start(file, 320, 240, 30, kRate));
  EXPECT_TRUE(recorder_.IsRecording());
  Push(45, 320, 240, 1.0 / 30);
  FinishAndWait();

  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(failed_, 0) << failure_;
  EXPECT_FALSE(recorder_.IsRecording());
  EXPECT_FALSE(recorder_.IsFinishing());
  EXPECT_EQ(recorder_.FinishedPath(), file);
  EXPECT_EQ(recorder_.DroppedVideoFrames(), 0);
  EXPECT_EQ(recorder_.DroppedAudioFrames(), 0);
  EXPECT_EQ(FilesIn(file.parent_path()), std::vector<fs::path>{file});

  const Probe probe = ProbeFile(file);
  ASSERT_TRUE(probe.opened);
  EXPECT_EQ(probe.video, AV_CODEC_ID_H264);
  EXPECT_EQ(probe.audio, AV_CODEC_ID_AAC);
  EXPECT_EQ(probe.channels, 2);
  EXPECT_EQ(probe.width, 320);
  EXPECT_EQ(probe.height, 240);
  EXPECT_EQ(probe.videoPackets, 45);
  EXPECT_NEAR(probe.duration, 1.5, 0.1);
  EXPECT_NEAR(probe.audioPackets, 1.5 * kRate / 1024, 3);
  // The encoders' start delays are in the edit lists: picture and sound both begin at 0.
  EXPECT_NEAR(probe.videoStart, 0.0, 1e-3);
  EXPECT_NEAR(probe.audioStart, 0.0, 1e-3);
  EXPECT_FALSE(HasFragments(file));

  // Top half white bar at the left, bottom half black: the picture is the right way up.
  int width = 0, height = 0;
  const auto picture = DecodeFirstPicture(file, width, height);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  auto at = [&](int x, int y, int c) { return picture[(static_cast<size_t>(y) * width + x) * 4 + c]; };
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(at(10, 30, c), 200) << "channel " << c;
    EXPECT_LT(at(10, 200, c), 40) << "channel " << c;
  }
  EXPECT_GT(at(60, 30, 0), 200);  // yellow bar: red and green, no blue
  EXPECT_LT(at(60, 30, 2), 80);
}

TEST_F(RecorderTest, StartWhileRecordingOrFinishingIsIgnored) {
  const fs::path first = dir_ / "first.mp4";
  const fs::path second = dir_ / "second.mp4";
  ASSERT_TRUE(recorder_.Start(first, 320, 240, 30, kRate));
  EXPECT_FALSE(recorder_.Start(second, 640, 480, 30, kRate));
  Push(10, 320, 240, 1.0 / 30);
  recorder_.Stop();
  EXPECT_FALSE(recorder_.Start(second, 320, 240, 30, kRate));  // still finishing
  FinishAndWait();
  EXPECT_EQ(completed_, 1);
  EXPECT_EQ(recorder_.FinishedPath(), first);
  EXPECT_EQ(ProbeFile(first).width, 320);
  EXPECT_EQ(ProbeFile(first).videoPackets, 10);
  EXPECT_FALSE(fs::exists(second));

  // Once delivered, the next recording may start; its own completion fires once.
  ASSERT_TRUE(recorder_.Start(second, 160, 120, 30, kRate));
  Push(5, 160, 120, 1.0 / 30);
  FinishAndWait();
  EXPECT_EQ(completed_, 2);
  EXPECT_EQ(recorder_.FinishedPath(), second);
  EXPECT_EQ(ProbeFile(second).videoPackets, 5);
}

struct SizeCase {
  const char* name;
  int recordWidth, recordHeight;  // asked of Start
  int frameWidth, frameHeight;    // of the pushed pictures
  int fileWidth, fileHeight;      // expected in the file
};

class RecorderSizeTest : public RecorderTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RecorderSizeTest, FileHasTheEvenSizeAndTheScaledPicture) {
  const SizeCase& c = GetParam();
  const fs::path file = dir_ / "size.mp4";
  ASSERT_TRUE(recorder_.Start(file, c.recordWidth, c.recordHeight, 30, kRate));
  Push(6, c.frameWidth, c.frameHeight, 1.0 / 30);
  FinishAndWait();
  ASSERT_EQ(completed_, 1) << failure_;
  const Probe probe = ProbeFile(file);
  EXPECT_EQ(probe.width, c.fileWidth);
  EXPECT_EQ(probe.height, c.fileHeight);
  EXPECT_EQ(probe.videoPackets, 6);
  int width = 0, height = 0;
  const auto picture = DecodeFirstPicture(file, width, height);
  ASSERT_EQ(width, c.fileWidth);
  // Whatever the scale, the left of the top half is the white bar and the bottom is black.
  const size_t top = (static_cast<size_t>(height / 8) * width + width / 32) * 4;
  const size_t bottom = (static_cast<size_t>(height * 7 / 8) * width + width / 32) * 4;
  EXPECT_GT(picture[top + 1], 190);
  EXPECT_LT(picture[bottom + 1], 50);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecorderSizeTest,
    ::testing::Values(SizeCase{"OddRoundedDown", 321, 241, 321, 241, 320, 240},
                      SizeCase{"LargerPictureScaledDown", 320, 240, 640, 480, 320, 240},
                      SizeCase{"SmallerPictureScaledUp", 322, 180, 160, 90, 322, 180},
                      SizeCase{"OddPictureIntoOddRecording", 99, 75, 99, 75, 98, 74}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, UnwritableFolderFailsAndLeavesNoFile) {
  base::CaptureSink log;
  // A regular file where the folder should be: no one, not even root, can create below it.
  const fs::path blocker = dir_ / "blocker";
  std::ofstream(blocker) << "x";
  const fs::path file = blocker / "Recordings" / "clip.mp4";
  ASSERT_TRUE(recorder_.Start(file, 320, 240, 30, kRate));
  Push(5, 320, 240, 1.0 / 30);
  FinishAndWait();
  EXPECT_EQ(completed_, 0);
  EXPECT_EQ(failed_, 1);
  EXPECT_FALSE(failure_.empty());
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "clip.mp4"));
  EXPECT_FALSE(recorder_.IsRecording());
  EXPECT_FALSE(recorder_.IsFinishing());
  EXPECT_TRUE(recorder_.FinishedPath().empty());
  EXPECT_EQ(FilesIn(dir_), std::vector<fs::path>{blocker});
}

TEST_F(RecorderTest, FileThatCannotBeCreatedFailsWithoutPartialFile) {
  // The folder exists but the temporary name is taken by a folder, so the file cannot be opened.
  const fs::path file = dir_ / "clip.mp4";
  fs::create_directories(Mp4Recorder::TemporaryPath(file) / "inside");
  ASSERT_TRUE(recorder_.Start(file, 320, 240, 30, kRate));
  Push(3, 320, 240, 1.0 / 30);
  FinishAndWait();
  EXPECT_EQ(failed_, 1);
  EXPECT_EQ(completed_, 0);
  EXPECT_FALSE(fs::exists(file));
}

struct BadStart {
  const char* name;
  fs::path file;
  int width, height, fps, audioRate;
};

class RecorderBadStartTest : public RecorderTest, public ::testing::WithParamInterface<BadStart> {};

TEST_P(RecorderBadStartTest, IsRefusedAndStartsNothing) {
  const BadStart& c = GetParam();
  EXPECT_FALSE(recorder_.Start(dir_ / c.file, c.width, c.height, c.fps, c.audioRate));
  EXPECT_FALSE(recorder_.IsRecording());
  const auto frame = ColourBars(4, 4, 0);
  recorder_.PushVideoFrame(frame.data(), 4, 4, 0.0);  // ignored, no crash
  recorder_.Stop();
  recorder_.Update();
  EXPECT_FALSE(recorder_.IsFinishing());
  EXPECT_EQ(completed_ + failed_, 0);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RecorderBadStartTest,
    ::testing::Values(BadStart{"TooNarrow", "a.mp4", 1, 240, 30, kRate},
                      BadStart{"TooLarge", "a.mp4", 20000, 240, 30, kRate},
                      BadStart{"NoFrameRate", "a.mp4", 320, 240, 0, kRate},
                      BadStart{"NotAnAacRate", "a.mp4", 320, 240, 30, 45000},
                      BadStart{"NoFileName", "", 320, 240, 30, kRate}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, PicturesFasterThanTheFrameRateShareTheirSlots) {
  // A 60 Hz program recorded at 30 fps: each picture goes to the nearest frame time, so the
  // pictures at 0 .. 89/60 s fill the slots 0 .. 45 once each and the rest are skipped.
  const fs::path file = dir_ / "sixty.mp4";
  ASSERT_TRUE(recorder_.Start(file, 160, 120, 30, kRate));
  Push(90, 160, 120, 1.0 / 60, 60);
  FinishAndWait();
  ASSERT_EQ(completed_, 1) << failure_;
  EXPECT_EQ(recorder_.SkippedVideoFrames(), 44);
  EXPECT_EQ(recorder_.DroppedVideoFrames(), 0);
  const Probe probe = ProbeFile(file);
  EXPECT_EQ(probe.videoPackets, 46);
  EXPECT_NEAR(probe.duration, 1.5, 0.1);
}

TEST_F(RecorderTest, BurstUpToTheQueueBoundLosesNothing) {
  // The default bound is 120 pictures (and 64 MiB); a burst of that many keeps every one.
  const size_t bound = Mp4Recorder::Limits{}.maxQueuedFrames;
  const fs::path file = dir_ / "burst.mp4";
  ASSERT_TRUE(recorder_.Start(file, 320, 240, 30, kRate));
  Push(static_cast<int>(bound), 320, 240, 1.0 / 30);
  FinishAndWait();
  ASSERT_EQ(completed_, 1) << failure_;
  EXPECT_EQ(recorder_.DroppedVideoFrames(), 0);
  EXPECT_EQ(recorder_.EncodedVideoFrames(), static_cast<int64_t>(bound));
  EXPECT_EQ(ProbeFile(file).videoPackets, static_cast<int>(bound));
}

TEST(RecorderLimits, BurstBeyondASmallBoundDropsAndCountsTheRest) {
  base::Log::Get().SetConsole(false);
  const fs::path dir = fs::temp_directory_path() / ("strata_recording_small_" + std::to_string(getpid()));
  fs::create_directories(dir);
  Mp4Recorder::Limits limits;
  limits.maxQueuedFrames = 3;
  limits.maxQueuedAudioSeconds = 0.05;
  int completed = 0;
  {
    Mp4Recorder recorder(limits);
    recorder.onCompleted = [&] { ++completed; };
    ASSERT_TRUE(recorder.Start(dir / "small.mp4", 640, 480, 30, kRate));
    const auto frame = ColourBars(640, 480, 0);
    const auto sound = Sine(kRate / 10, 0);
    constexpr int kPushed = 60;
    for (int i = 0; i < kPushed; ++i) {
      recorder.PushVideoFrame(frame.data(), 640, 480, i / 30.0);
      recorder.PushAudio(sound.data(), kRate / 10);
    }
    recorder.Stop();
    while (recorder.IsFinishing()) {
      recorder.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(recorder.DroppedVideoFrames(), 0);
    EXPECT_GT(recorder.DroppedAudioFrames(), 0);
    EXPECT_EQ(recorder.DroppedVideoFrames() + recorder.EncodedVideoFrames(), kPushed);
    const Probe probe = ProbeFile(dir / "small.mp4");
    // A dropped picture's slot repeats the one before it: the video keeps every slot.
    EXPECT_EQ(probe.videoPackets, kPushed);
    EXPECT_EQ(recorder.RepeatedVideoFrames(), recorder.DroppedVideoFrames());
    // Dropped sound became silence: the sound still lasts as long as everything pushed (6 s).
    EXPECT_NEAR(probe.audioPackets, kPushed * (kRate / 10) / 1024.0, 3);
  }
  EXPECT_EQ(completed, 1);
  fs::remove_all(dir);
}

TEST_F(RecorderTest, SlotsWithoutAPictureRepeatTheOneBefore) {
  // Pictures for slots 0, 1, 5 and 6 (the program was late twice), padded out to 10 slots:
  // the file keeps the constant rate with a frame in every slot.
  const fs::path file = dir_ / "gaps.mp4";
  ASSERT_TRUE(recorder_.Start(file, 160, 120, 30, kRate));
  for (int64_t slot : {0, 1, 5, 6, 6}) {
    const auto frame = ColourBars(160, 120, static_cast<int>(slot));
    recorder_.PushVideoSlot(frame, 160, 120, slot);
  }
  recorder_.PadVideoTo(10);
  EXPECT_EQ(recorder_.VideoSlots(), 10);
  const auto sound = Sine(kRate / 3, 0);
  recorder_.PushAudio(sound.data(), kRate / 3);
  FinishAndWait();
  ASSERT_EQ(completed_, 1) << failure_;
  EXPECT_EQ(recorder_.RepeatedVideoFrames(), 6);
  EXPECT_EQ(recorder_.SkippedVideoFrames(), 1);  // the second picture for slot 6
  EXPECT_EQ(recorder_.EncodedVideoFrames(), 4);
  const Probe probe = ProbeFile(file);
  EXPECT_EQ(probe.videoPackets, 10);
  EXPECT_NEAR(probe.duration, 10.0 / 30, 0.03);
}

TEST_F(RecorderTest, FileCutOffWhileRecordingPlaysUpToItsLastFragment) {
  // A copy of the file as it stands on disk mid-recording is what a crash or kill leaves.
  const fs::path file = dir_ / "cut.mp4";
  ASSERT_TRUE(recorder_.Start(file, 160, 120, 30, kRate));
  Push(100, 160, 120, 1.0 / 30);
  const fs::path copy = dir_ / "copy.mp4";
  Probe cut;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (cut.videoPackets < 60 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ec;
    fs::copy_file(Mp4Recorder::TemporaryPath(file), copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) cut = ProbeFile(copy);
  }
  EXPECT_TRUE(recorder_.IsRecording());
  ASSERT_TRUE(cut.opened);
  EXPECT_EQ(cut.video, AV_CODEC_ID_H264);
  EXPECT_EQ(cut.audio, AV_CODEC_ID_AAC);
  EXPECT_GE(cut.videoPackets, 60);  // the first two-second fragment at least
  EXPECT_GT(cut.audioPackets, 0);
  EXPECT_TRUE(HasFragments(copy));
  int width = 0, height = 0;
  EXPECT_FALSE(DecodeFirstPicture(copy, width, height).empty());

  FinishAndWait();
  ASSERT_EQ(completed_, 1) << failure_;
  EXPECT_FALSE(fs::exists(Mp4Recorder::TemporaryPath(file)));
  EXPECT_FALSE(HasFragments(file));
  EXPECT_EQ(ProbeFile(file).videoPackets, 100);
}

TEST_F(RecorderTest, FullDiskFailsAndKeepsWhatReachedTheDisk) {
  // A file size limit stands in for a full disk: writes past it fail as they would there.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 300 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const fs::path file = dir_ / "full.mp4";
  ASSERT_TRUE(recorder_.Start(file, 320, 240, 30, kRate));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int slot = 0; slot < 900 && failed_ == 0; ++slot) {
    // Stay within the queue, so nothing is dropped (a dropped picture repeats the one before it
    // and costs the file next to nothing) however slowly a busy machine encodes.
    while (slot - recorder_.EncodedVideoFrames() > 60 && failed_ == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      recorder_.Update();
    }
    recorder_.PushVideoSlot(ColourBars(320, 240, slot), 320, 240, slot);
    const auto sound = Sine(kRate / 30, samples_);
    samples_ += kRate / 30;
    recorder_.PushAudio(sound.data(), kRate / 30);
    if (slot % 30 == 29) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      recorder_.Update();
    }
  }
  FinishAndWait();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(completed_, 0);
  ASSERT_EQ(failed_, 1);
  EXPECT_NE(failure_.find("kept in full.part.mp4"), std::string::npos) << failure_;
  EXPECT_FALSE(fs::exists(file));
  const Probe probe = ProbeFile(Mp4Recorder::TemporaryPath(file));
  ASSERT_TRUE(probe.opened);
  EXPECT_GE(probe.videoPackets, 60);
}

TEST_F(RecorderTest, DestroyingWhileRecordingFinishesTheFile) {
  const fs::path file = dir_ / "unstopped.mp4";
  {
    Mp4Recorder recorder;
    ASSERT_TRUE(recorder.Start(file, 320, 240, 30, kRate));
    for (int i = 0; i < 15; ++i) {
      const auto frame = ColourBars(320, 240, i);
      recorder.PushVideoFrame(frame.data(), 320, 240, i / 30.0);
    }
  }
  const Probe probe = ProbeFile(file);
  ASSERT_TRUE(probe.opened);
  EXPECT_EQ(probe.videoPackets, 15);
  EXPECT_EQ(FilesIn(dir_), std::vector<fs::path>{file});
}

}  // namespace
}  // namespace strata::recording
