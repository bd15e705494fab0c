// Mixer behaviour checked by analysing the samples a null device renders.
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "audio/null_audio_device.h"
#include "base/log.h"

namespace strata::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns interleaved samples, so the result holds frames times channels values. With the default
// amplitude the left channel begins at 0 while the right begins at 0.5 * sin(0.3), about 0.148.
std::vector<float> Sine(double freq, int rate, size_t frames, int channels, float amp = 0.5f) {
  std::vector<float> s(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The right channel runs at a slightly different phase so a swap would show.
      s[i * channels + c] = amp * static_cast<float>(std::sin(2 * kPi * freq * i / rate + c * 0.3));
    }
  }
  return s;
}

// Mono ramp: sample i holds the value i (exact in float up to 2^24), so the output tells
// which source position was played.
std::vector<float> Ramp(size_t frames) {
  // The values run far past the usual -1 to 1 range, so tests built on this also rely on the mixer
  // passing samples through without limiting them; one seek test reads 36000 back.
  std::vector<float> s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = static_cast<float>(i);
  return s;
}

// Picks one side out of interleaved stereo: 0 is left, 1 is right. Indexes into the result are
// output frames, which is what the tests below count in.
std::vector<float> Channel(const std::vector<float>& stereo, int channel) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + channel];
  return out;
}

// Compares exactly, with no tolerance, so even a faint leftover counts as sound. An empty buffer
// passes, so callers must render at least one frame for the check to mean anything.
bool AllZero(const std::vector<float>& v) {
  for (float x : v)
    if (x != 0.0f) return false;
  return true;
}

// Frequency from the spacing of rising zero crossings (interpolated between samples).
double EstimateFrequency(const std::vector<float>& s, int rate) {
  // A crossing time is never negative, so -1 can stand for "none seen yet".
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      // A straight line between the two samples gives the fraction of a frame: from -0.25 up to
      // 0.75 the crossing lies 0.25 frames after the earlier sample. The condition above makes the
      // divisor positive.
      const double t = (i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // With fewer than two crossings there is no full period to measure, and first and last would
  // coincide and make the division below meaningless.
  if (crossings < 2) return 0;
  // N crossings enclose N - 1 periods. At 48000 Hz, 11 crossings spread over 480 frames are 10
  // periods in 0.01 s, which gives 1000 Hz.
  return (crossings - 1) / ((last - first) / rate);
}

// Pairs a mixer with a device that renders only when asked, so a test decides exactly how many
// frames pass between two calls. Members are initialised in declaration order, so the mixer has to
// stay declared before the device that is built on it.
struct MixerFixture {
  explicit MixerFixture(int rate) : mixer(rate), device(mixer) {}
  Mixer mixer;
  NullAudioDevice device;
};

// --- Volume ------------------------------------------------------------------------------

struct VolumeCase {
  float sourceVolume;
  float listenerVolume;
  // The product of both volumes after each is limited to its range: 0.25 * 0.8 gives 0.2, while a
  // source volume of 1.7 counts as 1.
  float expectedGain;
  // GoogleTest prints a parameter through this operator, so a failing case is shown by its values
  // instead of as raw bytes. The other case types below do the same.
  friend std::ostream& operator<<(std::ostream& os, const VolumeCase& c) {
    return os << "source " << c.sourceVolume << " listener " << c.listenerVolume;
  }
};

class VolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeTest, OutputIsClipTimesSourceTimesListenerVolume) {
  const VolumeCase c = GetParam();
  MixerFixture f(48000);
  // Stereo input at the mixer's own rate needs no resampling, so output and input have the same
  // layout and can be compared index by index.
  const auto samples = Sine(440, 48000, 2000, 2);
  const ClipId clip = f.mixer.CreateClip(samples, 2, 48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, clip);
  f.mixer.SetVolume(src, c.sourceVolume);
  f.mixer.SetListenerVolume(c.listenerVolume);
  f.mixer.Play(src);
  const auto out = f.device.Render(2000);
  for (size_t i = 0; i < samples.size(); ++i) {
    // ASSERT stops at the first wrong sample; EXPECT could report the same wrong gain up to 4000
    // times.
    ASSERT_NEAR(out[i], samples[i] * c.expectedGain, 1e-6) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Gains, VolumeTest,
                         ::testing::Values(VolumeCase{1, 1, 1}, VolumeCase{0.5f, 1, 0.5f},
                                           VolumeCase{1, 0.5f, 0.5f}, VolumeCase{0.5f, 0.5f, 0.25f},
                                           VolumeCase{0.25f, 0.8f, 0.2f}, VolumeCase{0, 1, 0},
                                           VolumeCase{1, 0, 0},
                                           // Out-of-range values are clamped to 0..1.
                                           VolumeCase{1.7f, 1, 1}, VolumeCase{-0.2f, 1, 0},
                                           VolumeCase{1, 3, 1}));

TEST(MixerVolume, OneShotIsScaledBySourceVolumeScaleAndListener) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(std::vector<float>(100, 0.5f), 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetVolume(src, 0.5f);
  f.mixer.SetListenerVolume(0.5f);
  ASSERT_TRUE(f.mixer.PlayOneShot(src, clip, 0.8f));
  EXPECT_FALSE(f.mixer.IsPlaying(src)) << "one-shots are not the source's own playback";
  const auto out = f.device.Render(100);
  // The factors are sample, source volume, one-shot scale and listener volume, 0.1 in all. The
  // loop covers both output channels, so it also shows that a mono clip reaches left and right at
  // the same level.
  for (float v : out) ASSERT_NEAR(v, 0.5f * 0.5f * 0.8f * 0.5f, 1e-7);
}

TEST(MixerVolume, OverlappingOneShotsAdd) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(std::vector<float>(100, 0.25f), 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  // The start times are positions on the mixer's sample timeline. The first shot covers frames 0
  // to 99 and the second 50 to 149, so frame 10 hears one, frame 70 both, frame 120 the second
  // alone and frame 160 neither.
  f.mixer.PlayOneShotAt(src, clip, 1, 0);
  f.mixer.PlayOneShotAt(src, clip, 1, 50);
  const auto left = Channel(f.device.Render(200), 0);
  EXPECT_FLOAT_EQ(left[10], 0.25f);
  EXPECT_FLOAT_EQ(left[70], 0.5f);
  EXPECT_FLOAT_EQ(left[120], 0.25f);
  EXPECT_FLOAT_EQ(left[160], 0.0f);
}

// --- Loop seam and resampling ----------------------------------------------------------

struct LoopCase {
  int clipRate;
  int deviceRate;
  // Frames per render call. A size of 37 does not divide the 100-frame clip, so the seams fall at
  // shifting places inside the blocks, while a size of 100 puts each seam on a block boundary.
  size_t block;
  double tolerance;  // 0: bit-exact
  friend std::ostream& operator<<(std::ostream& os, const LoopCase& c) {
    return os << c.clipRate << "->" << c.deviceRate << " Hz, blocks of " << c.block;
  }
};

class LoopSeamTest : public ::testing::TestWithParam<LoopCase> {};

// The clip holds exactly one period of a sine, so a seamless loop is a continuous sine.
TEST_P(LoopSeamTest, LoopContinuesThePeriodWithoutGap) {
  const LoopCase c = GetParam();
  MixerFixture f(c.deviceRate);
  const size_t period = 100;  // frames of the clip
  // One pass through the clip is one period, so the pitch follows from the clip rate alone: 44100
  // / 100 is 441 Hz, whatever rate the device runs at.
  const double freq = static_cast<double>(c.clipRate) / period;
  std::vector<float> clipSamples(period);
  for (size_t i = 0; i < period; ++i) {
    clipSamples[i] = static_cast<float>(0.5 * std::sin(2 * kPi * i / period));
  }
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(clipSamples, 1, c.clipRate));
  f.mixer.SetLoop(src, true);
  f.mixer.Play(src);
  // A tenth of a second: at equal 48000 Hz rates that is 4800 frames, or 48 passes through the
  // clip.
  const size_t frames = static_cast<size_t>(c.deviceRate) / 10;  // many seams
  const auto left = Channel(f.device.RenderInBlocks(frames, c.block), 0);
  for (size_t k = 0; k < frames; ++k) {
    if (c.tolerance == 0) {
      // At equal rates each output frame falls on a clip frame, so the modulo names the exact
      // sample that must come out.
      ASSERT_EQ(left[k], clipSamples[k % period]) << "frame " << k;
    } else {
      // With differing rates the expected value comes from elapsed time. Straight-line
      // interpolation on this sine is off by at most about 0.00025, well inside 1e-3, while one
      // frame dropped or repeated at the seam would shift the value there by about 0.03.
      const double expected = 0.5 * std::sin(2 * kPi * freq * k / c.deviceRate);
      ASSERT_NEAR(left[k], expected, c.tolerance) << "frame " << k;
    }
  }
  EXPECT_TRUE(f.mixer.IsPlaying(src));
}

INSTANTIATE_TEST_SUITE_P(Rates, LoopSeamTest,
                         ::testing::Values(LoopCase{48000, 48000, 37, 0},
                                           LoopCase{48000, 48000, 100, 0},
                                           LoopCase{44100, 48000, 64, 1e-3},
                                           LoopCase{48000, 44100, 41, 1e-3},
                                           LoopCase{22050, 44100, 512, 1e-3}));

struct RateCase {
  int clipRate;
  int deviceRate;
  double freq;
  // Feeds the same samples through a push stream instead of a clip, so both kinds of input are
  // held to the same pitch accuracy.
  bool viaStream;
  friend std::ostream& operator<<(std::ostream& os, const RateCase& c) {
    return os << c.clipRate << "->" << c.deviceRate << " Hz, " << c.freq << " Hz"
              << (c.viaStream ? " via stream" : "");
  }
};

class ResampleTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResampleTest, SineKeepsItsFrequency) {
  const RateCase c = GetParam();
  MixerFixture f(c.deviceRate);
  const auto samples = Sine(c.freq, c.clipRate, static_cast<size_t>(c.clipRate), 1);
  const SourceId src = f.mixer.CreateSource();
  if (c.viaStream) {
    // The stream is given room for the whole second of input, so a single push must take all of it
    // and the render cannot run dry. The check on the push result guards that assumption.
    const StreamId stream = f.mixer.CreateStream(1, c.clipRate, samples.size());
    ASSERT_EQ(f.mixer.PushStream(stream, samples.data(), samples.size()), samples.size());
    f.mixer.SetSourceStream(src, stream);
  } else {
    f.mixer.SetClip(src, f.mixer.CreateClip(samples, 1, c.clipRate));
  }
  f.mixer.Play(src);
  // A little under a second, so the whole render is inside the one second of input.
  const auto out = f.device.RenderInBlocks(static_cast<size_t>(c.deviceRate) * 9 / 10, 480);
  // A mixer that ignored the clip rate would be far outside this tolerance: 1000 Hz recorded at
  // 44100 and played frame for frame at 48000 would measure about 1088 Hz.
  EXPECT_NEAR(EstimateFrequency(Channel(out, 0), c.deviceRate), c.freq, 0.05);
  // The input is mono, so the right channel has to carry the same tone as the left.
  EXPECT_NEAR(EstimateFrequency(Channel(out, 1), c.deviceRate), c.freq, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleTest,
                         ::testing::Values(RateCase{44100, 48000, 1000, false},
                                           RateCase{48000, 44100, 1000, false},
                                           RateCase{22050, 48000, 440, false},
                                           RateCase{44100, 48000, 1000, true},
                                           RateCase{32000, 44100, 250, true}));

TEST(MixerResample, EqualRatesAreBitExact) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    MixerFixture f(44100);
    const auto samples = Sine(1234.5, 44100, 3000, channels);
    const SourceId src = f.mixer.CreateSource();
    f.mixer.SetClip(src, f.mixer.CreateClip(samples, channels, 44100));
    f.mixer.Play(src);
    // 3000 is not a multiple of 333, so the render ends in a short block of 3 frames, and block
    // edges must not disturb a single sample.
    const auto out = f.device.RenderInBlocks(3000, 333);
    for (size_t i = 0; i < 3000; ++i) {
      const float l = samples[i * channels];
      // For mono this is the same index as the left sample, so both sides must match the one
      // channel; for stereo it is the second sample of the frame.
      const float r = samples[i * channels + channels - 1];
      ASSERT_EQ(out[2 * i], l) << i;
      ASSERT_EQ(out[2 * i + 1], r) << i;
    }
  }
}

// --- Clip end, positions ---------------------------------------------------------------

struct EndCase {
  int clipRate;
  size_t clipFrames;
  size_t stillPlayingAfter;  // output frames
  size_t endedAfter;
  friend std::ostream& operator<<(std::ostream& os, const EndCase& c) {
    return os << c.clipFrames << " frames at " << c.clipRate << " Hz";
  }
};

class ClipEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ClipEndTest, IsPlayingTurnsFalseOncePastTheEnd) {
  const EndCase c = GetParam();
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(std::vector<float>(c.clipFrames, 0.5f), 1, c.clipRate));
  f.mixer.Play(src);
  EXPECT_TRUE(f.mixer.IsPlaying(src)) << "at once, before any render";
  f.device.RenderInBlocks(c.stillPlayingAfter, 256);
  EXPECT_TRUE(f.mixer.IsPlaying(src));
  // Renders just the stretch between the two checks. Its first frame still lies inside the clip,
  // which is why a non-zero value is expected there below.
  const auto after = f.device.Render(c.endedAfter - c.stillPlayingAfter);
  EXPECT_FALSE(f.mixer.IsPlaying(src));
  // A natural end rewinds the position to zero, the same as Stop does.
  EXPECT_EQ(f.mixer.Time(src), 0.0);
  EXPECT_NE(after[0], 0.0f);
  EXPECT_TRUE(AllZero(f.device.Render(100))) << "nothing after the end";
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClipEndTest,
                         ::testing::Values(EndCase{48000, 1000, 999, 1000},
                                           EndCase{48000, 1000, 999, 1200},
                                           EndCase{44100, 44100, 47990, 48010},
                                           EndCase{24000, 500, 998, 1001}));

TEST(MixerClipEnd, PlayAfterTheEndStartsAgainFromZero) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(100), 1, 48000));
  f.mixer.Play(src);
  // Runs 50 frames past the clip's end, so the source has stopped by itself before the second
  // Play. The ramp then shows where playback begins: first value 0, tenth value 9.
  f.device.Render(150);
  ASSERT_FALSE(f.mixer.IsPlaying(src));
  f.mixer.Play(src);
  EXPECT_TRUE(f.mixer.IsPlaying(src));
  const auto left = Channel(f.device.Render(10), 0);
  EXPECT_EQ(left[0], 0.0f);
  EXPECT_EQ(left[9], 9.0f);
}

TEST(MixerClipEnd, PlayWithoutClipDoesNothing) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.Play(src);
  EXPECT_FALSE(f.mixer.IsPlaying(src));
  EXPECT_TRUE(AllZero(f.device.Render(64)));
}

TEST(MixerClipEnd, LoopTurnedOffEndsAtTheNextEnd) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(100), 1, 48000));
  f.mixer.SetLoop(src, true);
  f.mixer.Play(src);
  // Two full passes and 50 frames of a third, which leaves the position at 50. With the loop off,
  // the rest of that pass still plays, values 50 to 99, and silence follows.
  f.device.Render(250);
  f.mixer.SetLoop(src, false);
  const auto left = Channel(f.device.Render(100), 0);
  EXPECT_EQ(left[0], 50.0f);
  EXPECT_EQ(left[49], 99.0f);
  EXPECT_EQ(left[50], 0.0f);
  EXPECT_FALSE(f.mixer.IsPlaying(src));
}

struct SeekCase {
  int clipRate;
  double seconds;
  // Position times clip rate: 0.25 s at 24000 Hz is frame 6000, and on a ramp the frame number is
  // the sample value.
  float firstValue;  // ramp value of the first output frame
  // Clip rate over the 48000 Hz device rate: 0.5 for a 24000 Hz clip, 2 for a 96000 Hz one.
  float step;        // ramp increase per output frame
  friend std::ostream& operator<<(std::ostream& os, const SeekCase& c) {
    return os << c.seconds << " s at " << c.clipRate << " Hz";
  }
};

class SeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, PlayFromStartsAtThePosition) {
  const SeekCase c = GetParam();
  MixerFixture f(48000);
  const size_t frames = static_cast<size_t>(c.clipRate);  // one second
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(frames), 1, c.clipRate));
  f.mixer.PlayFrom(src, c.seconds);
  // The clip lasts exactly one second, so this is the range a start position is held to; -3 s
  // becomes 0.
  const double clamped = std::clamp(c.seconds, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(f.mixer.Time(src), clamped) << "readable at once";
  const auto left = Channel(f.device.RenderInBlocks(480, 100), 0);
  EXPECT_FLOAT_EQ(left[0], c.firstValue);
  EXPECT_FLOAT_EQ(left[1], c.firstValue + c.step);
  EXPECT_FLOAT_EQ(left[479], c.firstValue + 479 * c.step);
  // 480 frames at 48000 Hz move the position on by 0.01 s.
  EXPECT_NEAR(f.mixer.Time(src), clamped + 0.01, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Positions, SeekTest,
                         ::testing::Values(SeekCase{48000, 0.5, 24000, 1},
                                           SeekCase{48000, 0.0, 0, 1}, SeekCase{48000, -3.0, 0, 1},
                                           // Half rate: every second output frame lies
                                           // half-way between two clip frames.
                                           SeekCase{24000, 0.25, 6000, 0.5f},
                                           SeekCase{96000, 0.125, 12000, 2}));

TEST(MixerSeek, SeekPastTheEndClampsAndEnds) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(4800), 1, 48000));
  f.mixer.PlayFrom(src, 99);
  // 4800 frames at 48000 Hz last 0.1 s, so a request for 99 s lands exactly on the end.
  EXPECT_DOUBLE_EQ(f.mixer.Time(src), 0.1);
  // The source still counts as playing here, because its end is noticed by a render. This check
  // must therefore come before the one below, and the rendered block itself must stay silent.
  EXPECT_TRUE(f.mixer.IsPlaying(src));
  EXPECT_TRUE(AllZero(f.device.Render(64)));
  EXPECT_FALSE(f.mixer.IsPlaying(src));
}

TEST(MixerSeek, SeekWhilePlayingJumps) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(48000), 1, 48000));
  f.mixer.Play(src);
  f.device.Render(100);
  EXPECT_NEAR(f.mixer.Time(src), 100.0 / 48000, 1e-12);
  f.mixer.Seek(src, 0.75);
  EXPECT_DOUBLE_EQ(f.mixer.Time(src), 0.75);
  // 0.75 s at 48000 Hz is frame 36000, so the first frame after the seek must carry that value.
  EXPECT_FLOAT_EQ(Channel(f.device.Render(1), 0)[0], 36000.0f);
  f.mixer.Stop(src);
  EXPECT_EQ(f.mixer.Time(src), 0.0) << "stop rewinds";
}

// --- One-shots ---------------------------------------------------------------------------

TEST(MixerOneShot, StopCutsPlayingAndScheduledOneShots) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(std::vector<float>(10000, 0.5f), 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  const SourceId other = f.mixer.CreateSource();
  f.mixer.PlayOneShot(src, clip, 1);
  f.mixer.PlayOneShotAt(src, clip, 1, 3000);
  // A control: the same click at the same time on a second source must survive, which shows that
  // Stop reaches no further than its own source.
  f.mixer.PlayOneShotAt(other, clip, 1, 3000);
  EXPECT_EQ(Channel(f.device.Render(100), 0)[99], 0.5f);
  f.mixer.Stop(src);
  // This render begins at sample time 100, so the click due at 3000 appears at index 2900. The
  // first one-shot would have run to frame 10000 had it not been cut.
  const auto left = Channel(f.device.Render(5000), 0);
  EXPECT_EQ(left[0], 0.0f) << "the running one-shot is cut at once";
  EXPECT_EQ(left[2899], 0.0f);
  EXPECT_EQ(left[2900], 0.5f) << "only the other source's click remains";
}

TEST(MixerOneShot, SurvivesANewClipOnTheSource) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(std::vector<float>(1000, 0.5f), 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.PlayOneShot(src, clip, 1);
  f.device.Render(10);
  // The new clip is set but never played, so the 0.5 read below can come only from the one-shot. A
  // ramp mixed in would have added 5 at that index.
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(10), 1, 48000));
  EXPECT_EQ(Channel(f.device.Render(10), 0)[5], 0.5f);
}

struct ScheduleCase {
  int64_t renderedBefore;  // frames rendered before scheduling
  int64_t target;          // sample time asked for
  size_t block;
  int64_t expectedStart;  // sample time of the first click sample
  friend std::ostream& operator<<(std::ostream& os, const ScheduleCase& c) {
    return os << "at " << c.target << " after " << c.renderedBefore << ", blocks of " << c.block;
  }
};

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTest, ClickStartsOnTheExactSample) {
  const ScheduleCase c = GetParam();
  MixerFixture f(48000);
  // Three different values make a late start, a lost sample or a doubled click show up as a
  // mismatch.
  const ClipId click = f.mixer.CreateClip({1.0f, 0.5f, 0.25f}, 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  f.device.Render(static_cast<size_t>(c.renderedBefore));
  ASSERT_EQ(f.mixer.SampleTime(), c.renderedBefore);
  ASSERT_TRUE(f.mixer.PlayOneShotAt(src, click, 1, c.target));
  const auto left = Channel(f.device.RenderInBlocks(4096, c.block), 0);
  // Turns a timeline position into an index of this render: 2001 after 777 frames is index 1224. A
  // target already past starts at the first frame rendered, so 100 after 500 frames becomes index
  // 0.
  const int64_t at = c.expectedStart - c.renderedBefore;
  for (int64_t i = 0; i < 4096; ++i) {
    // Everything outside the three click frames must be exactly zero, so the loop also catches a
    // click that plays twice.
    const float expected = i == at ? 1.0f : i == at + 1 ? 0.5f : i == at + 2 ? 0.25f : 0.0f;
    ASSERT_EQ(left[i], expected) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Times, ScheduleTest,
    ::testing::Values(ScheduleCase{0, 1000, 256, 1000},  // mid-block
                      ScheduleCase{0, 1024, 256, 1024},  // block start
                      ScheduleCase{0, 1023, 256, 1023},  // block end, tail in next
                      ScheduleCase{0, 0, 512, 0}, ScheduleCase{777, 2001, 1, 2001},
                      ScheduleCase{500, 100, 128, 500}));  // past: at once

// --- Listener pause ----------------------------------------------------------------------

TEST(MixerPause, PausedOutputsSilenceAndNothingAdvances) {
  MixerFixture f(48000);
  const ClipId click = f.mixer.CreateClip({1.0f}, 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  const SourceId clicks = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(10000), 1, 48000));
  f.mixer.Play(src);
  // Due 50 frames after the pause begins. Since the timeline stands still meanwhile, the click
  // comes 50 frames after the resume, however much silence was rendered in between.
  f.mixer.PlayOneShotAt(clicks, click, 1, 150);
  f.device.Render(100);
  f.mixer.SetListenerPaused(true);
  EXPECT_TRUE(f.mixer.ListenerPaused());
  EXPECT_TRUE(AllZero(f.device.RenderInBlocks(1000, 128)));
  EXPECT_EQ(f.mixer.SampleTime(), 100);
  EXPECT_NEAR(f.mixer.Time(src), 100.0 / 48000, 1e-12);
  EXPECT_TRUE(f.mixer.IsPlaying(src));
  f.mixer.SetListenerPaused(false);
  const auto left = Channel(f.device.Render(100), 0);
  EXPECT_EQ(left[0], 100.0f) << "resumes where it paused";
  // The ramp has reached 150 at that frame and the click adds 1, so the sum shows that both kept
  // their places.
  EXPECT_EQ(left[50], 150.0f + 1.0f) << "the scheduled click keeps its place in the timeline";
}

TEST(MixerPause, CommandsStillApplyWhilePaused) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(Ramp(1000), 1, 48000));
  f.mixer.SetListenerPaused(true);
  f.mixer.PlayFrom(src, 0.01);
  // A render during the pause may take in the waiting command but must not move the position: 0.01
  // s is frame 480, and after the resume the first value has to be 480 rather than 544.
  f.device.Render(64);
  f.mixer.SetListenerPaused(false);
  EXPECT_EQ(Channel(f.device.Render(1), 0)[0], 480.0f);
}

// --- Clips -------------------------------------------------------------------------------

TEST(MixerClip, ReleasedClipPlaysOnUntilItsSourceStops) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(Ramp(1000), 1, 48000);
  EXPECT_DOUBLE_EQ(f.mixer.ClipLength(clip), 1000.0 / 48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, clip);
  f.mixer.Play(src);
  f.device.Render(10);
  f.mixer.ReleaseClip(clip);
  f.mixer.ReleaseClip(clip);  // harmless
  // Gives the mixer its chance to tidy up while the source still plays the released clip. The
  // handle is then gone, but the samples must last: after 10 frames the ramp has to go on at 10.
  f.mixer.Update();
  EXPECT_FALSE(f.mixer.HasClip(clip));
  EXPECT_EQ(Channel(f.device.Render(10), 0)[0], 10.0f);
  EXPECT_FALSE(f.mixer.SetClip(src, clip)) << "a released handle reads as unknown";
  EXPECT_FALSE(f.mixer.PlayOneShot(src, clip, 1));
}

struct BadClipCase {
  // Counts single samples, not frames, so 301 samples with 2 channels do not make whole frames and
  // are refused.
  size_t samples;
  int channels;
  int rate;
  friend std::ostream& operator<<(std::ostream& os, const BadClipCase& c) {
    return os << c.samples << " samples, " << c.channels << " channels, " << c.rate << " Hz";
  }
};

class BadClipTest : public ::testing::TestWithParam<BadClipCase> {};

TEST_P(BadClipTest, IsRefusedWithAnError) {
  const BadClipCase c = GetParam();
  base::CaptureSink log;
  Mixer mixer(48000);
  EXPECT_FALSE(mixer.CreateClip(std::vector<float>(c.samples), c.channels, c.rate).Valid());
  // Exactly one error for each refused clip, so neither a silent refusal nor a repeated message
  // passes.
  EXPECT_EQ(log.Texts(base::LogLevel::Error).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, BadClipTest,
                         ::testing::Values(BadClipCase{300, 3, 48000}, BadClipCase{300, 0, 48000},
                                           BadClipCase{301, 2, 48000}, BadClipCase{300, 1, 0},
                                           BadClipCase{300, 1, -44100}));

TEST(MixerClip, UnknownHandlesAreIgnored) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  // The handle stays in use after this on purpose: a second destroy, a play and a volume change on
  // it must all do nothing.
  f.mixer.DestroySource(src);
  f.mixer.DestroySource(src);
  f.mixer.Play(src);
  f.mixer.SetVolume(src, 1);
  EXPECT_FALSE(f.mixer.IsPlaying(src));
  EXPECT_FALSE(f.mixer.SetClip(src, ClipId{}));
  // This source is a live one, so the refusal comes from the clip handle alone; no clip has been
  // created in this test.
  EXPECT_FALSE(f.mixer.SetClip(f.mixer.CreateSource(), ClipId{12345}));
  EXPECT_TRUE(AllZero(f.device.Render(32)));
}

TEST(MixerClip, DestroyingASourceSilencesItAtOnce) {
  MixerFixture f(48000);
  const ClipId clip = f.mixer.CreateClip(std::vector<float>(1000, 0.5f), 1, 48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, clip);
  f.mixer.Play(src);
  // Both kinds of playback run at once, the source's own clip and a one-shot, and destroying the
  // source must end the two together.
  f.mixer.PlayOneShot(src, clip, 1);
  f.device.Render(10);
  f.mixer.DestroySource(src);
  EXPECT_TRUE(AllZero(f.device.Render(100)));
}

// --- Push streams ------------------------------------------------------------------------

TEST(MixerStream, UnderrunPlaysSilenceAndResumesWithoutLoss) {
  MixerFixture f(48000);
  const StreamId stream = f.mixer.CreateStream(2, 48000, 4096);
  const auto a = Sine(300, 48000, 1000, 2);
  const auto b = Sine(700, 48000, 500, 2);
  // Counts are in frames, not samples: 1000 stereo frames are the 2000 values held in the vector.
  ASSERT_EQ(f.mixer.PushStream(stream, a.data(), 1000), 1000u);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetSourceStream(src, stream);
  f.mixer.Play(src);
  // Asks for 500 frames more than were pushed. The first 1000 must come out unchanged, the rest as
  // silence that is counted as underrun.
  const auto first = f.device.RenderInBlocks(1500, 256);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(first[i], a[i]) << i;
  for (size_t i = a.size(); i < first.size(); ++i) ASSERT_EQ(first[i], 0.0f) << i;
  EXPECT_EQ(f.mixer.StreamUnderrunFrames(stream), 500u);
  EXPECT_TRUE(f.mixer.IsPlaying(src)) << "a stream does not end on underrun";
  ASSERT_EQ(f.mixer.PushStream(stream, b.data(), 500), 500u);
  // The new frames must begin at the first frame of this block; skipping some to make up for the
  // gap would lose part of the tone.
  const auto second = f.device.Render(500);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(second[i], b[i]) << i;
  EXPECT_EQ(f.mixer.StreamQueuedFrames(stream), 0u);
  // 2000 frames have been rendered by now, but the position counts the 1000 + 500 frames that came
  // from the stream and leaves out the silent gap.
  EXPECT_NEAR(f.mixer.Time(src), 1500.0 / 48000, 1e-12);
}

TEST(MixerStream, PushAcceptsOnlyWhatFitsAndWraps) {
  MixerFixture f(48000);
  const StreamId stream = f.mixer.CreateStream(1, 48000, 1000);
  const auto ramp = Ramp(3000);
  // A push returns how many frames it took, and the caller has to offer the rest again later. Here
  // 1000 of 3000 fit, and the next push finds no room.
  EXPECT_EQ(f.mixer.PushStream(stream, ramp.data(), 3000), 1000u);
  EXPECT_EQ(f.mixer.PushStream(stream, ramp.data() + 1000, 10), 0u);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetSourceStream(src, stream);
  f.mixer.Play(src);
  f.device.Render(600);
  EXPECT_EQ(f.mixer.StreamQueuedFrames(stream), 400u);
  // Playing 600 frames freed room for exactly 600 more. The queue then holds 600 to 1599 in order,
  // so the render below must show no jump where the new data joins the old.
  EXPECT_EQ(f.mixer.PushStream(stream, ramp.data() + 1000, 2000), 600u);
  const auto left = Channel(f.device.Render(1000), 0);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(left[i], 600.0f + i) << i;
}

TEST(MixerStream, ClearDropsOnlyWhatWasPushedBefore) {
  MixerFixture f(48000);
  const StreamId stream = f.mixer.CreateStream(1, 48000, 1000);
  const auto old = std::vector<float>(300, 0.9f);
  const auto fresh = Ramp(200);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetSourceStream(src, stream);
  f.mixer.Play(src);
  f.mixer.PushStream(stream, old.data(), old.size());
  // The clear sits between two pushes with no render in between, so it has to apply to the frames
  // queued before it. Emptying the whole queue at the next render would lose the new ones as well.
  f.mixer.ClearStream(stream);
  f.mixer.PushStream(stream, fresh.data(), fresh.size());
  const auto left = Channel(f.device.Render(250), 0);
  // Index 1 is checked rather than 0, because the ramp starts at zero and its first frame could
  // not be told from silence.
  EXPECT_EQ(left[1], 1.0f) << "the old frames are gone";
  EXPECT_EQ(left[199], 199.0f);
  EXPECT_EQ(left[200], 0.0f);
}

TEST(MixerStream, StoppedStreamSourceDoesNotConsume) {
  MixerFixture f(48000);
  const StreamId stream = f.mixer.CreateStream(1, 48000, 1000);
  const auto ramp = Ramp(500);
  f.mixer.PushStream(stream, ramp.data(), ramp.size());
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetSourceStream(src, stream);
  // The source has its stream but was not started, so a render must leave all 500 frames queued.
  f.device.Render(100);
  EXPECT_EQ(f.mixer.StreamQueuedFrames(stream), 500u);
  f.mixer.DestroyStream(stream);  // the source keeps it alive
  f.mixer.Play(src);
  // After the stream's own handle is destroyed, playback still starts at the first frame that was
  // pushed.
  EXPECT_EQ(Channel(f.device.Render(10), 0)[9], 9.0f);
}

TEST(MixerCommands, MoreCommandsThanTheQueueHoldsArriveInOrder) {
  MixerFixture f(48000);
  const SourceId src = f.mixer.CreateSource();
  f.mixer.SetClip(src, f.mixer.CreateClip(std::vector<float>(48000, 0.5f), 1, 48000));
  // Thousands of commands are issued with neither an Update nor a render between them, so some
  // have to wait outside the queue. The last volume set by this loop is 0.99, which would be
  // audible if the order were lost.
  for (int i = 0; i < 5000; ++i) f.mixer.SetVolume(src, (i % 100) / 100.0f);
  f.mixer.SetVolume(src, 0.25f);
  f.mixer.Play(src);
  // Holds although no render has yet handled the play command: the caller sees its own request at
  // once.
  EXPECT_TRUE(f.mixer.IsPlaying(src));
  std::vector<float> out;
  // Several rounds of Update and render give the waiting commands time to reach the playing side.
  // They use 160 frames of a 48000-frame clip, so the source is still sounding at the end.
  for (int i = 0; i < 10; ++i) {
    f.mixer.Update();
    out = f.device.Render(16);
  }
  // Clip value 0.5 times the final volume 0.25.
  EXPECT_FLOAT_EQ(out[0], 0.125f) << "the last volume wins";
}

// --- Threads -----------------------------------------------------------------------------

// The main thread issues every kind of command while another thread renders. Bounded so it
// stays short; run under ASan to catch use-after-free in the hand-over queues.
TEST(MixerThreads, CommandsWhileAnotherThreadRenders) {
  base::Log::Get().SetConsole(false);
  Mixer mixer(48000);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> out(256 * 2);
    while (!stop.load()) {
      mixer.Render(out.data(), 256);
      for (float v : out) {
        // A NaN or infinite sample ends the process at once instead of recording a failure and
        // rendering on.
        if (!std::isfinite(v)) std::abort();
      }
      blocks.fetch_add(1);
    }
  });

  // A fixed seed repeats the same sequence of calls on each run; how they interleave with the
  // rendering thread still varies.
  std::mt19937 rng(7);
  std::vector<SourceId> sources;
  std::vector<ClipId> clips;
  const StreamId stream = mixer.CreateStream(2, 44100, 2048);
  const auto chunk = Sine(500, 44100, 300, 2);
  for (int i = 0; i < 20000; ++i) {
    // Five of the twelve values create, destroy or feed something; the other seven fall to the
    // default and act on a random source.
    switch (rng() % 12) {
      case 0:
        sources.push_back(mixer.CreateSource());
        break;
      case 1:
        if (!sources.empty()) {
          const size_t k = rng() % sources.size();
          mixer.DestroySource(sources[k]);
          // The handle leaves the list with its source, so later draws pick from sources that
          // still exist.
          sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(k));
        }
        break;
      case 2: {
        const int ch = 1 + static_cast<int>(rng() % 2);
        const int rate = 22050 + static_cast<int>(rng() % 30000);
        // Between 200 and 2199 frames at 22050 to 52049 Hz, so clips last at most about a tenth of
        // a second and many reach their end while the loop runs.
        clips.push_back(mixer.CreateClip(Sine(440, rate, 200 + rng() % 2000, ch, 0.1f), ch, rate));
        break;
      }
      case 3:
        if (!clips.empty()) {
          const size_t k = rng() % clips.size();
          // Sources may still be playing this clip on the other thread, which is the hand-over
          // this test is meant to strain.
          mixer.ReleaseClip(clips[k]);
          clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(k));
        }
        break;
      case 4:
        mixer.PushStream(stream, chunk.data(), 300);
        break;
      default:
        if (sources.empty()) break;
        const SourceId s = sources[rng() % sources.size()];
        // With no clip at hand an empty handle is passed on, so refusals are exercised alongside
        // real playback.
        const ClipId c = clips.empty() ? ClipId{} : clips[rng() % clips.size()];
        switch (rng() % 9) {
          case 0:
            mixer.SetClip(s, c);
            break;
          case 1:
            // Start positions go up to 0.099 s, past the end of many of the clips, so clamped
            // starts are part of the mix.
            mixer.PlayFrom(s, (rng() % 100) / 1000.0);
            break;
          case 2:
            mixer.Play(s);
            break;
          case 3:
            mixer.Stop(s);
            break;
          case 4:
            mixer.SetLoop(s, rng() % 2);
            break;
          case 5:
            mixer.SetVolume(s, (rng() % 100) / 100.0f);
            break;
          case 6:
            mixer.PlayOneShot(s, c, 0.5f);
            break;
          case 7:
            // The other thread keeps moving the sample time, so a start chosen close to it may
            // already be past when the command arrives; it then has to start at once.
            mixer.PlayOneShotAt(s, c, 0.5f, mixer.SampleTime() + rng() % 2000);
            break;
          case 8:
            mixer.SetSourceStream(s, stream);
            break;
        }
        (void)mixer.IsPlaying(s);
        (void)mixer.Time(s);
    }
    if (i % 500 == 0) mixer.Update();
  }
  // Stop also cuts one-shots that are scheduled but not yet heard; otherwise some could still
  // sound in the final renders.
  for (SourceId s : sources) mixer.Stop(s);
  stop = true;
  // Must come before the renders below, so that two threads never render the same mixer at once.
  audio.join();
  // Shows that the other thread really rendered; without it the test could pass with no overlap at
  // all.
  EXPECT_GT(blocks.load(), 0);
  // The audio thread is gone: this thread may render now, and pass on what still waits.
  std::vector<float> out(64 * 2);
  // Each round overwrites the buffer, so the silence check applies to the last block, after the
  // waiting stop commands have had 30 rounds to get through.
  for (int i = 0; i < 30; ++i) {
    mixer.Update();
    mixer.Render(out.data(), 64);
  }
  EXPECT_TRUE(AllZero(out)) << "every source was stopped";
  for (SourceId s : sources) EXPECT_FALSE(mixer.IsPlaying(s));
  mixer.Update();
}

}  // namespace
}  // namespace strata::audio
