// The real-time devices: SDL output (through SDL's dummy driver, no sound card needed), the
// fallback to a silent device when no output opens, and the silent device's pace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/null_audio_device.h"
#include "audio/sdl_audio_device.h"
#include "audio/silent_audio_device.h"
#include "base/log.h"

namespace strata::audio {
namespace {

// Polls (bounded) until `done` holds; real devices run on their own clock.
template <typename Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(SdlAudioDevice, FallsBackToSilentDeviceWithOneWarning) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  base::CaptureSink log;
  Mixer mixer(48000);
  auto device = SdlAudioDevice::Open(mixer);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsSilent());
  EXPECT_EQ(device->SampleRate(), 48000);
  EXPECT_EQ(log.Texts(base::LogLevel::Warning).size(), 1u);
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "Audio output unavailable"));
  EXPECT_TRUE(log.Texts(base::LogLevel::Error).empty());

  // The program goes on: the silent device still moves playback along.
  const SourceId src = mixer.CreateSource();
  mixer.SetClip(src, mixer.CreateClip(std::vector<float>(2400, 0.5f), 1, 48000));
  mixer.Play(src);
  EXPECT_TRUE(WaitFor([&] { return !mixer.IsPlaying(src); })) << "a 50 ms clip ends";
  device.reset();
  EXPECT_EQ(log.Texts(base::LogLevel::Warning).size(), 1u);
}

TEST(SdlAudioDevice, DummyDriverPullsTheMixer) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  base::CaptureSink log;
  Mixer mixer(44100);
  auto device = SdlAudioDevice::Open(mixer, 256);
  ASSERT_NE(device, nullptr);
  ASSERT_FALSE(device->IsSilent()) << "SDL's dummy driver should open";
  EXPECT_EQ(device->SampleRate(), 44100);
  EXPECT_TRUE(log.Texts(base::LogLevel::Warning).empty());
  const SourceId src = mixer.CreateSource();
  mixer.SetClip(src, mixer.CreateClip(std::vector<float>(4410, 0.5f), 1, 44100));
  mixer.Play(src);
  EXPECT_TRUE(WaitFor([&] { return mixer.SampleTime() > 4410 && !mixer.IsPlaying(src); }));
  // Commands keep flowing while SDL's thread renders; closing then leaves the mixer alone.
  mixer.DestroySource(src);
  device.reset();
  const int64_t t = mixer.SampleTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(mixer.SampleTime(), t) << "no callback after close";
}

TEST(SilentAudioDevice, RendersAtRoughlyRealTimePace) {
  Mixer mixer(48000);
  {
    SilentAudioDevice device(mixer, 480);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Loose bounds: only catches a device that never renders or spins flat out.
  const int64_t frames = mixer.SampleTime();
  EXPECT_GT(frames, 48000 / 20);
  EXPECT_LT(frames, 48000 * 2);
}

TEST(NullAudioDevice, ReportsTheMixerRateAndRendersOnDemand) {
  for (int rate : {44100, 48000}) {
    Mixer mixer(rate);
    NullAudioDevice device(mixer);
    EXPECT_EQ(device.SampleRate(), rate);
    EXPECT_EQ(device.Render(100).size(), 200u);
    EXPECT_EQ(mixer.SampleTime(), 100);
    EXPECT_EQ(device.RenderInBlocks(1000, 7).size(), 2000u);
    EXPECT_EQ(mixer.SampleTime(), 1100);
  }
}

}  // namespace
}  // namespace strata::audio
