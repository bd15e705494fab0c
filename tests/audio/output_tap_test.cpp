// The recorder's copy of the mixer output: every rendered block, in order, and nothing lost
// without being counted.
#include "audio/output_tap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "base/log.h"

namespace strata::audio {
namespace {

// Stereo frames whose left sample is the frame's number and right its negative, so order,
// loss and channel swaps all show.
std::vector<float> Numbered(size_t first, size_t frames) {
  std::vector<float> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>(first + i);
    s[2 * i + 1] = -static_cast<float>(first + i);
  }
  return s;
}

std::vector<float> ReadAll(OutputTap& tap) {
  std::vector<float> out(tap.CapacityFrames() * 2);
  out.resize(tap.Read(out.data(), tap.CapacityFrames()) * 2);
  return out;
}

TEST(OutputTap, KeepsOrderAcrossManyWrapsOfTheRing) {
  OutputTap tap(100);  // rounded up to 128 frames
  ASSERT_EQ(tap.CapacityFrames(), 128u);
  size_t written = 0, read = 0;
  // Block sizes that do not divide the ring, read in other sizes, so copies split at the end.
  for (int round = 0; round < 200; ++round) {
    const size_t block = 37 + static_cast<size_t>(round % 5) * 11;
    auto in = Numbered(written, block);
    tap.Write(in.data(), block);
    written += block;
    std::vector<float> out(2 * 90);
    while (size_t got = tap.Read(out.data(), 23 + static_cast<size_t>(round % 3) * 30)) {
      for (size_t i = 0; i < got; ++i) {
        ASSERT_EQ(out[2 * i], static_cast<float>(read + i)) << "round " << round;
        ASSERT_EQ(out[2 * i + 1], -static_cast<float>(read + i));
      }
      read += got;
    }
  }
  EXPECT_EQ(read, written);
  EXPECT_EQ(tap.TakeDropped(), 0u);
}

TEST(OutputTap, FullRingDropsTheNewestAndCountsThem) {
  OutputTap tap(64);
  auto first = Numbered(0, 50);
  tap.Write(first.data(), 50);
  auto second = Numbered(50, 30);
  tap.Write(second.data(), 30);  // 14 fit
  EXPECT_EQ(tap.Available(), 64u);
  EXPECT_EQ(tap.TakeDropped(), 16u);
  EXPECT_EQ(tap.TakeDropped(), 0u);  // taken once
  const auto got = ReadAll(tap);
  ASSERT_EQ(got.size(), 128u);
  EXPECT_EQ(got.back(), -63.0f);  // the oldest were kept

  tap.Write(first.data(), 50);
  tap.Write(first.data(), 50);
  tap.Discard();
  EXPECT_EQ(tap.Available(), 0u);
  EXPECT_EQ(tap.TakeDropped(), 0u);
}

TEST(MixerOutputTap, HoldsExactlyWhatEachRenderPlays) {
  base::Log::Get().SetConsole(false);
  Mixer mixer(48000);
  NullAudioDevice device(mixer);
  const ClipId clip = mixer.CreateClip(Numbered(1, 3000), 2, 48000);
  const SourceId source = mixer.CreateSource();
  mixer.SetClip(source, clip);
  mixer.Play(source);
  device.Render(100);  // before the tap: not recorded
  EXPECT_FALSE(mixer.OutputTapEnabled());

  OutputTap& tap = mixer.EnableOutputTap();
  EXPECT_TRUE(mixer.OutputTapEnabled());
  std::vector<float> played = device.RenderInBlocks(700, 256);
  mixer.SetListenerPaused(true);  // silence is recorded too, as the device plays it
  const auto paused = device.Render(50);
  played.insert(played.end(), paused.begin(), paused.end());
  EXPECT_EQ(ReadAll(tap), played);

  mixer.DisableOutputTap();
  device.Render(100);
  EXPECT_EQ(tap.Available(), 0u);
  // A restarted tap begins empty, with what was left unread dropped.
  mixer.SetListenerPaused(false);
  device.Render(10);
  EXPECT_EQ(&mixer.EnableOutputTap(), &tap);
  device.Render(10);
  device.Render(10);
  EXPECT_EQ(tap.Available(), 20u);
}

}  // namespace
}  // namespace strata::audio
