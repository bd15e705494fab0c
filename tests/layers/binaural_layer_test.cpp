// The binaural-beat layer: the generated tone (frequencies, amplitude, the loop seam) analysed in
// the clip and in samples rendered by the mixer, the random volume, switching, the clamps of
// values from files and panels, and who releases the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>

#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "fixtures/layer_fixture.h"
#include "layers/binaural_layer.h"

namespace strata::layers {
namespace {

using base::LogLevel;

// Amplitude of the component at `hz` in every `stride`-th sample from `offset`, by Goertzel.
double ToneAmplitude(const std::vector<float>& s, std::size_t offset, std::size_t stride, std::size_t count,
                     double hz, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s0 = s[offset + i * stride] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

class BinauralLayerTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override { BuildScene(); }
  BinauralLayer* AddBinaural(const std::string& name = "Tone") {
    auto* obj = scene->CreateObject(name, container);
    auto* layer = obj->AddComponent<BinauralLayer>();
    layer->SetLayerName(name);
    return layer;
  }
};

TEST_F(BinauralLayerTest, ClipCarriesEachChannelsSineAtItsAmplitude) {
  struct Case {
    float base, offset, amplitude;
  } cases[] = {{220, 4, 0.5f}, {440, 0, 0.25f}, {100, 10, 1.0f}, {1000, -7, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base << " Hz + " << c.offset);
    auto* layer = AddBinaural();
    layer->baseFrequency = c.base;
    layer->frequencyOffset = c.offset;
    layer->amplitude = c.amplitude;
    layer->PlayBinaural();
    auto clip = layer->Clip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Frames(), 44100u);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->SampleRate(), 44100);
    const auto& s = clip->Samples();
    ASSERT_EQ(s.size(), 88200u);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 0.0f);
    const double right = c.base + c.offset;
    EXPECT_NEAR(ToneAmplitude(s, 0, 2, 44100, c.base, 44100), c.amplitude, 1e-4);
    EXPECT_NEAR(ToneAmplitude(s, 1, 2, 44100, std::abs(right), 44100), c.amplitude, 1e-4);
    if (c.offset != 0) {
      EXPECT_LT(ToneAmplitude(s, 0, 2, 44100, std::abs(right), 44100), 1e-4);
      EXPECT_LT(ToneAmplitude(s, 1, 2, 44100, c.base, 44100), 1e-4);
    } else {
      for (std::size_t i = 0; i < 44100; ++i) ASSERT_EQ(s[2 * i], s[2 * i + 1]) << i;
    }
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, c.amplitude, c.amplitude * 1e-3);
  }
}

// Residual of the sine recurrence x[n+1] = 2cos(w)x[n] - x[n-1]: ~0 on a continuous sine, a
// jump where the phase restarts.
float MaxResidual(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to, double hz,
                  double rate) {
  const float c = static_cast<float>(2 * std::cos(2 * std::numbers::pi * hz / rate));
  auto at = [&](std::size_t n) { return stereo[2 * n + static_cast<std::size_t>(channel)]; };
  float worst = 0;
  for (std::size_t n = from + 1; n + 1 < to; ++n) worst = std::max(worst, std::abs(at(n + 1) - c * at(n) + at(n - 1)));
  return worst;
}

// The loop holds whole periods of both channels, so the rendered tone runs on across the seam
// for frequencies that are not whole hertz too; whole hertz keep the one-second clip.
TEST_F(BinauralLayerTest, RenderedLoopJoinsWithoutAPhaseJump) {
  UseMixer(44100);
  auto* layer = AddBinaural();
  layer->minVolume = layer->maxVolume = 1;
  FirstFrame();
  struct Case {
    float base, offset;
    std::size_t frames;  // 0: whatever the search finds, within the longest loop
  } cases[] = {{220, 4, 44100}, {220.5f, 4.25f, 4 * 44100}, {440.1f, 3.3f, 10 * 44100}, {220.37f, 4.13f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.base << " Hz + " << c.offset);
    layer->baseFrequency = c.base;
    layer->frequencyOffset = c.offset;
    layer->SetLayerEnabled(true);
    layer->PlayBinaural();
    const std::size_t frames = layer->Clip()->Frames();
    if (c.frames) {
      EXPECT_EQ(frames, c.frames);
    }
    EXPECT_GE(frames, 44100u);
    EXPECT_LE(frames, 10u * 44100);
    const double right = static_cast<double>(c.base + c.offset);
    auto out = device->RenderInBlocks(2 * frames + 1000, 512);
    // Left channel, then right: the recurrence residual stays at the rounding noise of a clean
    // sine across both seams. A phase restart leaves about 0.03 and more; frequencies without a
    // common period within the longest loop keep a seam of a few thousandths of a cycle.
    for (int channel = 0; channel < 2; ++channel) {
      const double hz = channel == 0 ? c.base : right;
      EXPECT_LT(MaxResidual(out, channel, 100, 2 * frames + 900, hz, 44100), c.frames ? 2e-4 : 1e-2) << channel;
      EXPECT_NEAR(ToneAmplitude(out, static_cast<std::size_t>(channel), 2, 44100, hz, 44100), 0.5, 1e-3);
    }
  }
}

TEST_F(BinauralLayerTest, VolumeIsDrawnInTheRangeAtEverySwitchOn) {
  struct Case {
    float minVolume, maxVolume;
  } cases[] = {{0.5f, 1}, {0.8f, 0.2f}, {0.3f, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.minVolume << ".." << c.maxVolume);
    auto* layer = AddBinaural();
    layer->minVolume = c.minVolume;
    layer->maxVolume = c.maxVolume;
    FirstFrame();
    const float lo = std::min(c.minVolume, c.maxVolume), hi = std::max(c.minVolume, c.maxVolume);
    std::set<float> seen;
    for (int i = 0; i < 20; ++i) {
      layer->SetLayerEnabled(true);
      const float v = layer->GetAudioSource()->Volume();
      EXPECT_GE(v, lo);
      EXPECT_LE(v, hi);
      seen.insert(v);
      // A second switch-on restarts the loop from its beginning.
      StepSeconds(0.25);
      EXPECT_NEAR(layer->GetAudioSource()->Time(), 0.25, 1e-9);
    }
    EXPECT_EQ(seen.size() > 1, lo < hi);
    layer->SetVolume();
    EXPECT_GE(layer->GetAudioSource()->Volume(), lo);
    EXPECT_LE(layer->GetAudioSource()->Volume(), hi);
  }
}

TEST_F(BinauralLayerTest, StartsSilentWithItsClipReadyAndSwitchesOnAndOff) {
  auto* layer = AddBinaural();
  FirstFrame();
  EXPECT_EQ(layer->GetLayerType(), LayerTypes::Binaural);
  EXPECT_FALSE(layer->IsLayerEnabled());
  auto* source = layer->GetAudioSource();
  ASSERT_TRUE(source);
  EXPECT_EQ(layer->Object().GetComponents<playback::AudioSource>().size(), 1u);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(source->loop);
  ASSERT_TRUE(layer->Clip());
  EXPECT_EQ(source->Clip(), layer->Clip());

  auto clip = layer->Clip();
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(source->IsPlaying());
  StepSeconds(3);  // a loop never ends
  EXPECT_TRUE(source->IsPlaying());
  layer->SetLayerEnabled(false);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(layer->Clip(), clip);
  EXPECT_FALSE(clip->Released());

  // A panel edit while the layer is off makes the new tone sound and releases the old one.
  layer->baseFrequency = 330;
  layer->PlayBinaural();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_TRUE(clip->Released());
  ASSERT_NE(layer->Clip(), clip);
  EXPECT_FALSE(layer->Clip()->Released());
  EXPECT_NEAR(ToneAmplitude(layer->Clip()->Samples(), 0, 2, 44100, 330, 44100), 0.5, 1e-4);
}

TEST_F(BinauralLayerTest, RestoredLayerSwitchedOnBeforeItsStartKeepsOneSource) {
  auto* layer = AddBinaural();
  layer->SetLayerEnabled(true);
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->GetAudioSource()->IsPlaying());
  FirstFrame();
  EXPECT_FALSE(layer->GetAudioSource()->IsPlaying());
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->GetAudioSource()->IsPlaying());
  EXPECT_EQ(layer->Object().GetComponents<playback::AudioSource>().size(), 1u);
}

TEST_F(BinauralLayerTest, DestroyingSilencesAndReleasesOnlyItsOwnClip) {
  UseMixer(48000);
  auto* layer = AddBinaural("Original");
  FirstFrame();
  layer->SetLayerEnabled(true);
  auto* copyObject = scene->Instantiate(layer->Object(), container);
  auto* copy = copyObject->GetComponent<BinauralLayer>();
  StepSeconds(0.01);
  copy->SetLayerEnabled(true);
  ASSERT_TRUE(copy->Clip());
  EXPECT_NE(copy->Clip(), layer->Clip());
  EXPECT_NE(copy->GetAudioSource(), layer->GetAudioSource());
  EXPECT_EQ(copyObject->GetComponents<playback::AudioSource>().size(), 1u);

  auto clip = layer->Clip();
  const auto id = clip->Id();
  scene->Destroy(&layer->Object());
  StepSeconds(0.01);
  mixer->Update();
  EXPECT_TRUE(clip->Released());
  EXPECT_FALSE(mixer->HasClip(id));
  EXPECT_FALSE(copy->Clip()->Released());
  EXPECT_TRUE(copy->GetAudioSource()->IsPlaying());
  // Only the copy's tone is left in the mix.
  auto out = device->Render(48000);
  const float v = copy->GetAudioSource()->Volume();
  EXPECT_NEAR(ToneAmplitude(out, 0, 2, 48000, 220, 48000), 0.5 * v, 2e-3);
}

TEST_F(BinauralLayerTest, OutOfRangeSettingsAreClampedWithOneWarningNamingTheField) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* field;
    float BinauralLayer::*member;
    float bad, corrected;
  } cases[] = {
      {"baseFrequency", &BinauralLayer::baseFrequency, 50000, 20000},
      {"baseFrequency", &BinauralLayer::baseFrequency, nan, 220},
      {"baseFrequency", &BinauralLayer::baseFrequency, -3, 20},
      {"frequencyOffset", &BinauralLayer::frequencyOffset, -5000, -1000},
      {"frequencyOffset", &BinauralLayer::frequencyOffset, std::numeric_limits<float>::infinity(), 4},
      {"amplitude", &BinauralLayer::amplitude, nan, 0.5f},
      {"amplitude", &BinauralLayer::amplitude, 3, 1},
      {"amplitude", &BinauralLayer::amplitude, -0.5f, 0},
      {"minVolume", &BinauralLayer::minVolume, 2, 1},
      {"maxVolume", &BinauralLayer::maxVolume, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.field << " = " << c.bad);
    log.Clear();
    auto* layer = AddBinaural();
    layer->*c.member = c.bad;
    layer->PlayBinaural();
    layer->PlayBinaural();
    layer->SetLayerEnabled(true);
    EXPECT_EQ(layer->*c.member, c.corrected);
    EXPECT_EQ(log.Count(LogLevel::Warning, c.field), 1);
    for (float s : layer->Clip()->Samples()) ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 1) << s;
    const float v = layer->GetAudioSource()->Volume();
    EXPECT_TRUE(v >= 0 && v <= 1) << v;
  }
}

}  // namespace
}  // namespace strata::layers
