// VideoPlayer against files made by the ffmpeg command: preparation, errors, seeking, the end,
// frames, sound and playback over HTTP from a loopback server.
#include "video/video_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/log.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "video/media_fixtures.h"

namespace strata::video {
namespace {

using namespace std::chrono_literals;
using test::Media;

#define REQUIRE_MEDIA(path)                                     \
  do {                                                          \
    if (!test::HaveFfmpeg()) { GTEST_SKIP() << "ffmpeg missing"; } \
    ASSERT_FALSE((path).empty()) << "could not make fixture";   \
  } while (0)

// A player on a manual clock with every notification recorded.
struct Rig {
  VideoPlayer player;
  double now = 0;
  std::vector<std::string> errors;
  int ends = 0;
  int frames = 0;
  int frameWidth = 0, frameHeight = 0;
  std::vector<uint8_t> lastFrame;
  std::vector<float> sound;

  Rig() {
    base::Log::Get().SetConsole(false);
    player.SetClock([this] { return now; });
    player.SetErrorHandler([this](VideoPlayer&, const std::string& m) { errors.push_back(m); });
    player.SetEndHandler([this](VideoPlayer&) { ++ends; });
    player.SetFrameSink([this](const Picture& picture) {
      ++frames;
      frameWidth = picture.width;
      frameHeight = picture.height;
      const uint8_t* rgba = picture.planes[0].data;
      lastFrame.assign(rgba, rgba + static_cast<size_t>(picture.width) * picture.height * 4);
    });
  }

  void Open(const std::string& url) {
    player.SetUrl(url);
    player.Prepare();
  }

  // Calls Update until `done` or a real-time deadline. The manual clock moves `step` seconds a
  // call but never more than twice as fast as real time: the decoder threads then keep up as
  // they do with a real clock, even on a busy machine.
  template <typename Pred>
  bool Pump(Pred done, double step = 0, std::chrono::milliseconds deadline = 10s) {
    const auto start = std::chrono::steady_clock::now();
    const double startNow = now;
    while (std::chrono::steady_clock::now() < start + deadline) {
      player.Update();
      if (done()) return true;
      const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (now - startNow < 2 * real) now += step;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  bool PumpPrepared() {
    return Pump([&] { return player.IsPrepared() || !errors.empty(); }) && player.IsPrepared();
  }
};

struct PrepareCase {
  const char* file;
  int width, height;
  double length;
  bool hasAudio;
};

class PrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTest, ReportsSizeLengthAndSound) {
  const auto& c = GetParam();
  auto path = Media(c.file);
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.player.SetAudioOutput(48000, [](const float*, size_t n) { return n; });
  rig.Open(path.string());
  EXPECT_FALSE(rig.player.IsPrepared());  // never synchronously
  ASSERT_TRUE(rig.PumpPrepared()) << (rig.errors.empty() ? "timeout" : rig.errors[0]);
  EXPECT_EQ(rig.player.Width(), c.width);
  EXPECT_EQ(rig.player.Height(), c.height);
  EXPECT_NEAR(rig.player.Length(), c.length, 0.15);
  EXPECT_EQ(rig.player.HasAudio(), c.hasAudio);
  EXPECT_TRUE(rig.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PrepareTest,
    ::testing::Values(PrepareCase{"clip.mp4", 320, 240, 4.0, true},
                      PrepareCase{"clip_vp8.webm", 320, 240, 4.0, true},
                      PrepareCase{"clip_vp9.webm", 320, 240, 4.0, true},
                      PrepareCase{"clip.ogv", 320, 240, 4.0, true},
                      PrepareCase{"short.mp4", 320, 240, 0.4, true},
                      PrepareCase{"audio_only.mp4", 0, 0, 1.5, true}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(VideoPlayerUrl, FileSchemeAndPlainPathOpenTheSameFile) {
  auto path = Media("short.mp4");
  REQUIRE_MEDIA(path);
  for (const std::string& url : {"file://" + path.string(), path.string()}) {
    Rig rig;
    rig.Open(url);
    EXPECT_TRUE(rig.PumpPrepared()) << url;
    EXPECT_EQ(rig.player.Width(), 320) << url;
  }
}

TEST(VideoPlayerErrors, EachBadSourceGivesOneErrorOnALaterUpdate) {
  auto random = Media("random.mp4");
  auto huge = Media("huge_frame.avi");
  REQUIRE_MEDIA(huge);
  struct Case {
    std::string url;
    std::string fragment;  // expected in the message
  };
  const Case cases[] = {
      {random.string(), "Invalid data"},
      {(test::MediaFolder() / "missing.mp4").string(), "No such file"},
      {"ftp://127.0.0.1/clip.mp4", "unsupported"},
      {"", "empty"},
      {huge.string(), "8192x8192"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.Open(c.url);
    EXPECT_TRUE(rig.errors.empty()) << "reported inside Prepare: " << c.url;
    ASSERT_TRUE(rig.Pump([&] { return !rig.errors.empty(); })) << c.url;
    // More frames bring no second report.
    rig.Pump([] { return false; }, 0.05, 300ms);
    ASSERT_EQ(rig.errors.size(), 1u) << c.url;
    EXPECT_NE(rig.errors[0].find(c.fragment), std::string::npos) << rig.errors[0];
    EXPECT_FALSE(rig.player.IsPrepared());
    EXPECT_FALSE(rig.player.IsPlaying());
  }
}

TEST(VideoPlayerErrors, AStalePrepareFailureIsDropped) {
  auto random = Media("random.mp4");
  auto good = Media("short.mp4");
  REQUIRE_MEDIA(good);
  // Replaced by another URL, by preparing again, and by Stop: the first failure never shows
  // (preparing the same bad file again fails once more, on its own account).
  for (int way = 0; way < 3; ++way) {
    Rig rig;
    rig.Open(random.string());
    std::this_thread::sleep_for(300ms);  // the worker has failed by now
    if (way == 0) rig.Open(good.string());
    if (way == 1) rig.player.Prepare();
    if (way == 2) rig.player.Stop();
    rig.Pump([] { return false; }, 0, 500ms);
    if (way == 0) {
      EXPECT_TRUE(rig.player.IsPrepared());
    }
    EXPECT_EQ(rig.errors.size(), way == 1 ? 1u : 0u) << "way " << way;
  }
}

TEST(VideoPlayerErrors, AnErrorHandlerMayStartTheNextVideo) {
  auto random = Media("random.mp4");
  auto good = Media("short.mp4");
  REQUIRE_MEDIA(good);
  Rig rig;
  rig.player.SetErrorHandler([&](VideoPlayer& p, const std::string& m) {
    rig.errors.push_back(m);
    p.SetUrl(good.string());
    p.Prepare();
    p.Play();
  });
  rig.Open(random.string());
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > 0; }, 0.02));
  EXPECT_EQ(rig.errors.size(), 1u);
  EXPECT_TRUE(rig.player.IsPlaying());
}

// Frames reach the sink at the video's size and look as ffmpeg itself decodes them.
class FramePixelsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FramePixelsTest, FirstFrameMatchesFfmpegsDecode) {
  auto path = Media(GetParam());
  REQUIRE_MEDIA(path);
  auto reference = test::ReferenceFrame(path, 0, test::MediaFolder());
  ASSERT_TRUE(reference);
  Rig rig;
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  // Prepared but not playing: the frame at position 0 is still handed over.
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > 0; }));
  EXPECT_EQ(rig.frameWidth, 320);
  EXPECT_EQ(rig.frameHeight, 240);
  ASSERT_EQ(rig.lastFrame.size(), reference->size());
  EXPECT_LT(test::MeanAbsDiff(rig.lastFrame, *reference), 3.0);
  for (size_t i = 3; i < rig.lastFrame.size(); i += 4) ASSERT_EQ(rig.lastFrame[i], 255);
}

INSTANTIATE_TEST_SUITE_P(Formats, FramePixelsTest,
                         ::testing::Values("clip.mp4", "clip_vp8.webm", "clip_vp9.webm", "clip.ogv"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(VideoPlayerSeek, ShowsTheFrameAtTheAskedTime) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  // At 25 fps, 2.5 s falls inside frame 62 (2.48 s .. 2.52 s).
  auto atSeek = test::ReferenceFrame(path, 62, test::MediaFolder());
  auto atStart = test::ReferenceFrame(path, 0, test::MediaFolder());
  ASSERT_TRUE(atSeek && atStart);
  Rig rig;
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  rig.player.Seek(2.5);
  EXPECT_DOUBLE_EQ(rig.player.Time(), 2.5);
  rig.frames = 0;
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > 0; }));
  EXPECT_DOUBLE_EQ(rig.player.Time(), 2.5);  // paused: the clock did not move
  double toSeek = test::MeanAbsDiff(rig.lastFrame, *atSeek);
  double toStart = test::MeanAbsDiff(rig.lastFrame, *atStart);
  EXPECT_LT(toSeek, 3.0);
  EXPECT_GT(toStart, toSeek + 3.0);

  // A seek past the end lands on the end.
  rig.player.Seek(100);
  EXPECT_NEAR(rig.player.Time(), rig.player.Length(), 1e-9);
}

struct EndCase {
  const char* file;
  bool loop;
};

class PlayToEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(PlayToEndTest, RaisesTheEndNotification) {
  const auto& c = GetParam();
  auto path = Media(c.file);
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.Open(path.string());
  rig.player.SetLoop(c.loop);
  rig.player.Play();
  EXPECT_TRUE(rig.player.IsPlaying());  // at once, before it is even prepared
  const int wanted = c.loop ? 3 : 1;
  ASSERT_TRUE(rig.Pump([&] { return rig.ends >= wanted; }, 1.0 / 60, 20s));
  if (c.loop) {
    EXPECT_TRUE(rig.player.IsPlaying());
    EXPECT_LT(rig.player.Time(), 0.2);
  } else {
    EXPECT_FALSE(rig.player.IsPlaying());
    EXPECT_NEAR(rig.player.Time(), rig.player.Length(), 0.1);
    rig.Pump([] { return false; }, 1.0 / 60, 200ms);
    EXPECT_EQ(rig.ends, 1);
  }
  EXPECT_TRUE(rig.errors.empty());
  EXPECT_GT(rig.frames, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayToEndTest,
                         ::testing::Values(EndCase{"short.mp4", false}, EndCase{"short.mp4", true},
                                           EndCase{"clip.ogv", false}, EndCase{"clip_vp9.webm", false}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + (info.param.loop ? "_loop" : "");
                         });

TEST(VideoPlayerClock, CountsFramesShownAndFramesPassedOver) {
  auto path = Media("short.mp4");
  REQUIRE_MEDIA(path);
  // Updates at 60 a second see every frame of the clip; updates a fifth of a second apart
  // find several frames due at once and show only the newest.
  for (double step : {1.0 / 60, 0.2}) {
    SCOPED_TRACE(step);
    Rig rig;
    rig.Open(path.string());
    rig.player.Play();
    ASSERT_TRUE(rig.Pump([&] { return rig.ends >= 1; }, step, 20s));
    EXPECT_EQ(rig.player.FramesShown(), static_cast<uint64_t>(rig.frames));
    if (step > 0.1)
      EXPECT_GT(rig.player.FramesDropped(), 0u);
    else
      EXPECT_LT(rig.player.FramesDropped(), rig.player.FramesShown());
  }
}

// Decoding restarts at a key frame after a seek (and at each loop); the clock waits for the
// first frame instead of running on, so the first frames after it are not late and dropped.
TEST(VideoPlayerClock, WaitsForTheFirstFrameAfterASeekWhilePlaying) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  rig.player.Play();
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > 3; }, 1.0 / 60));
  const uint64_t dropped = rig.player.FramesDropped();
  const int frames = rig.frames;
  rig.player.Seek(2.0);
  rig.now += 0.1;  // the main loop stalls while the decoder seeks
  EXPECT_DOUBLE_EQ(rig.player.Time(), 2.0);
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > frames; }));
  EXPECT_DOUBLE_EQ(rig.player.Time(), 2.0);  // the clock starts with the first frame
  rig.now += 0.04;
  EXPECT_NEAR(rig.player.Time(), 2.04, 1e-9);
  ASSERT_TRUE(rig.Pump([&] { return rig.frames > frames + 1; }));
  EXPECT_EQ(rig.player.FramesDropped(), dropped);
}

TEST(VideoPlayerClock, PauseHoldsThePositionAndPlayResumes) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  rig.player.Play();
  rig.now += 1.0;
  EXPECT_NEAR(rig.player.Time(), 1.0, 1e-9);
  rig.player.Pause();
  rig.now += 5.0;
  EXPECT_NEAR(rig.player.Time(), 1.0, 1e-9);
  rig.player.Play();
  rig.now += 0.5;
  EXPECT_NEAR(rig.player.Time(), 1.5, 1e-9);
  rig.player.Stop();
  EXPECT_FALSE(rig.player.IsPrepared());
  EXPECT_FALSE(rig.player.IsPlaying());
  EXPECT_EQ(rig.player.Time(), 0);
}

// Counts upward zero crossings of the left channel: twice the tone's frequency per second.
double ToneFrequency(const std::vector<float>& stereo, int rate) {
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
  }
  return crossings / (stereo.size() / 2.0 / rate);
}

struct SoundCase {
  const char* file;
  int rate;
};

class SoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundTest, ReachesThePushSinkAtTheAskedRate) {
  const auto& c = GetParam();
  auto path = Media(c.file);
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.player.SetAudioOutput(c.rate, [&](const float* data, size_t n) {
    rig.sound.insert(rig.sound.end(), data, data + n * 2);
    return n;
  });
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  EXPECT_TRUE(rig.player.HasAudio());
  rig.player.Play();
  // The test clock runs far faster than real time; it only moves on while the decoder keeps up
  // with it (as a real clock lets it), so a busy machine cannot starve the sink.
  auto pushed = [&] { return rig.sound.size() / 2.0 / c.rate; };
  auto end = std::chrono::steady_clock::now() + 20s;
  while (rig.now < 2.0 && std::chrono::steady_clock::now() < end) {
    rig.player.Update();
    if (pushed() >= rig.now - 0.05) rig.now += 1.0 / 60;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(rig.now, 2.0) << "the decoder fell behind for 20 s";
  // Pushed up to a short lead past the clock, never far ahead, nothing lost.
  double seconds = pushed();
  EXPECT_GT(seconds, 1.9);
  EXPECT_LT(seconds, 2.3);
  // A 1 kHz tone stays 1 kHz: the samples really are at the asked rate.
  std::vector<float> middle(rig.sound.begin() + static_cast<long>(rig.sound.size() / 4),
                            rig.sound.end() - static_cast<long>(rig.sound.size() / 4));
  EXPECT_NEAR(ToneFrequency(middle, c.rate), 1000.0, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundTest,
                         ::testing::Values(SoundCase{"clip.mp4", 48000}, SoundCase{"clip.mp4", 22050},
                                           SoundCase{"clip.ogv", 44100}, SoundCase{"clip_vp9.webm", 48000}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_" + std::to_string(info.param.rate);
                         });

TEST(VideoPlayerSound, AFullPushStreamDropsLateSoundInsteadOfFallingBehind) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  Rig rig;
  bool accepting = false;
  size_t accepted = 0;
  rig.player.SetAudioOutput(48000, [&](const float*, size_t n) {
    if (!accepting) return size_t{0};
    accepted += n;
    return n;
  });
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  rig.player.Play();
  ASSERT_TRUE(rig.Pump([&] { return rig.now >= 1.0; }, 1.0 / 60, 20s));
  accepting = true;
  ASSERT_TRUE(rig.Pump([&] { return rig.now >= 2.0; }, 1.0 / 60, 20s));
  // Only the second second (plus the lead and the late allowance) is pushed.
  double seconds = accepted / 48000.0;
  EXPECT_GT(seconds, 0.9);
  EXPECT_LT(seconds, 1.4);
}

// A main loop whose clock jumps three video frames between its draws: frames are dropped,
// and the sound still runs with the clock, neither behind nor ahead by more than its lead.
TEST(VideoPlayerSound, StaysWithTheClockWhileFramesAreDropped) {
  auto path = Media("clip.mp4");  // 25 fps
  REQUIRE_MEDIA(path);
  Rig rig;
  rig.player.SetAudioOutput(48000, [&](const float* data, size_t n) {
    rig.sound.insert(rig.sound.end(), data, data + n * 2);
    return n;
  });
  rig.Open(path.string());
  ASSERT_TRUE(rig.PumpPrepared());
  rig.player.Play();
  auto pushed = [&] { return rig.sound.size() / 2.0 / 48000; };
  const auto end = std::chrono::steady_clock::now() + 20s;
  double worstBehind = 0, worstAhead = 0;
  uint64_t shownAtStep = 0;
  while (rig.now < 3.0 && std::chrono::steady_clock::now() < end) {
    rig.player.Update();
    if (rig.now > 0.5) {  // past the start-up
      worstBehind = std::max(worstBehind, rig.now - pushed());
      worstAhead = std::max(worstAhead, pushed() - rig.now);
    }
    // Moves on once every frame due by now was shown or dropped (so this step's frame was
    // shown) and the sound is there, as a real clock lets a decoder that keeps up.
    const auto due = static_cast<uint64_t>(std::floor(rig.now * 25 + 1e-6)) + 1;
    if (pushed() >= rig.now && rig.player.FramesShown() + rig.player.FramesDropped() >= due) {
      shownAtStep = rig.player.FramesShown();
      rig.now += 3 / 25.0;
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(rig.now, 3.0) << "the decoder fell behind for 20 s";
  ASSERT_TRUE(rig.Pump([&] { return rig.player.FramesShown() > shownAtStep; }));
  // A step shows one or two of its three frames (the older of two decoded together is shown
  // when the newer one is not late yet; a busy machine makes that more often), so frames are
  // dropped, and each frame up to the clock is shown or dropped once.
  EXPECT_GT(rig.player.FramesDropped(), 0u);
  EXPECT_NEAR(static_cast<double>(rig.player.FramesShown() + rig.player.FramesDropped()), rig.now * 25, 2);
  // Sound chunks go out whole once they start within the lead (0.2 s): one AAC frame more.
  EXPECT_LT(worstBehind, 3 / 25.0 + 0.01);
  EXPECT_LT(worstAhead, 0.2 + 0.03);
  // Nothing of the sound was dropped or repeated: what was pushed is the clock's span.
  EXPECT_NEAR(pushed(), rig.now + 0.2, 0.03);
}

TEST(VideoPlayerSound, VolumeScalesThePushedSamples) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  float peaks[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    Rig rig;
    rig.player.SetVolume(i == 0 ? 1.0f : 0.25f);
    rig.player.SetAudioOutput(48000, [&](const float* d, size_t n) {
      for (size_t k = 0; k < n * 2; ++k) peaks[i] = std::max(peaks[i], std::abs(d[k]));
      return n;
    });
    rig.Open(path.string());
    ASSERT_TRUE(rig.PumpPrepared());
    rig.player.Play();
    ASSERT_TRUE(rig.Pump([&] { return rig.now >= 1.0; }, 1.0 / 60, 20s));
  }
  ASSERT_GT(peaks[0], 0.05f);
  EXPECT_NEAR(peaks[1] / peaks[0], 0.25f, 0.02f);
}

TEST(VideoPlayerHttp, PlaysFromALoopbackServer) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  auto body = test::ReadBytes(path);
  strata::test::LoopbackServer server;
  server.Server().Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(body.begin(), body.end()), "video/mp4");
  });
  ASSERT_TRUE(server.Start());
  Rig rig;
  rig.Open(server.Url("/clip.mp4"));
  ASSERT_TRUE(rig.PumpPrepared()) << (rig.errors.empty() ? "timeout" : rig.errors[0]);
  EXPECT_EQ(rig.player.Width(), 320);
  EXPECT_NEAR(rig.player.Length(), 4.0, 0.15);
  rig.player.Play();
  ASSERT_TRUE(rig.Pump([&] { return rig.frames >= 5; }, 1.0 / 60));
  EXPECT_TRUE(rig.errors.empty());
}

TEST(VideoPlayerHttp, AServerThatNeverAnswersEndsInTheTimeoutError) {
  strata::test::LoopbackServer server;
  server.Server().Get("/stall.mp4", [&](const httplib::Request&, httplib::Response& res) {
    server.SleepUnlessStopping(60s);
    res.set_content("", "video/mp4");
  });
  ASSERT_TRUE(server.Start());
  base::CaptureSink capture;
  Rig rig;
  rig.player.SetStallTimeout(0.5);
  rig.Open(server.Url("/stall.mp4?token=secret"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.Pump([&] { return !rig.errors.empty(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(rig.errors[0].find("timed out"), std::string::npos) << rig.errors[0];
  EXPECT_EQ(rig.errors[0].find("secret"), std::string::npos);
  for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
}

TEST(VideoPlayerHttp, OnlyHttpProtocolsAreAllowedFromTheWeb) {
  // An address that redirects to a local file must not read it.
  auto secretFile = Media("short.mp4");
  REQUIRE_MEDIA(secretFile);
  strata::test::LoopbackServer server;
  server.Server().Get("/redirect.mp4", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file://" + secretFile.string());
  });
  ASSERT_TRUE(server.Start());
  Rig rig;
  rig.Open(server.Url("/redirect.mp4"));
  ASSERT_TRUE(rig.Pump([&] { return !rig.errors.empty() || rig.player.IsPrepared(); }));
  EXPECT_FALSE(rig.player.IsPrepared());
  EXPECT_EQ(rig.errors.size(), 1u);
}

// FFmpeg's TLS checks nothing by default: a web video from a server whose certificate no
// authority signed must fail before a byte of it is asked for.
TEST(VideoPlayerHttp, SelfSignedHttpsSourceIsRefused) {
  auto path = Media("clip.mp4");
  REQUIRE_MEDIA(path);
  char dirTemplate[] = "/tmp/strata-video-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  std::filesystem::path dir(dirTemplate);
  auto files = strata::test::MakeSelfSignedTls(dir);
  if (!files) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "the openssl command could not make a certificate";
  }
  auto body = test::ReadBytes(path);
  std::atomic<int> served{0};
  {
    strata::test::LoopbackServer server(*files);
    server.Server().Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) {
      ++served;
      res.set_content(std::string(body.begin(), body.end()), "video/mp4");
    });
    ASSERT_TRUE(server.Start());
    Rig rig;
    rig.Open(server.Url("/clip.mp4"));
    ASSERT_TRUE(rig.Pump([&] { return !rig.errors.empty() || rig.player.IsPrepared(); }));
    EXPECT_FALSE(rig.player.IsPrepared());
    EXPECT_EQ(rig.errors.size(), 1u);
  }
  EXPECT_EQ(served.load(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace strata::video
