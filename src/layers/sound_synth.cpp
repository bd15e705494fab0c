#include "layers/sound_synth.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/log.h"
#include "engine/random.h"
#include "engine/scene.h"

namespace strata::layers::sound_synth {

namespace {
// The single-precision constants the sounds are defined with; double literals would shift
// every sample by a few ulps.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kClickPhaseStep = 6283.1855f;  // 2π × 1000 Hz
}  // namespace

std::vector<float> BinauralSamples(float baseFrequency, float frequencyOffset, float amplitude, float sampleRate) {
  const auto frames = static_cast<std::size_t>(std::max(0.0f, std::floor(sampleRate)));
  std::vector<float> samples(frames * 2);
  const float left = baseFrequency * kTwoPi;
  const float right = (baseFrequency + frequencyOffset) * kTwoPi;
  for (std::size_t i = 0; i < frames; ++i) {
    const float fi = static_cast<float>(i);
    samples[2 * i] = std::sin((left * fi) / sampleRate) * amplitude;
    samples[2 * i + 1] = std::sin((right * fi) / sampleRate) * amplitude;
  }
  return samples;
}

std::size_t ClickSampleCount(float duration, float sampleRate) {
  const float product = duration * sampleRate;
  return product > 0 ? static_cast<std::size_t>(std::ceil(product)) : 0;
}

float ClickWaveform(MetronomeClickType type, float phase, engine::Random& random) {
  switch (type) {
    case MetronomeClickType::Sine:
      return std::sin(phase);
    case MetronomeClickType::Square:
      return std::sin(phase) >= 0 ? 1.0f : -1.0f;
    case MetronomeClickType::Triangle: {
      float r = phase - std::floor(phase / kTwoPi) * kTwoPi;
      r = std::clamp(r, 0.0f, kTwoPi);
      return (kPi - std::abs(r - kPi)) / kHalfPi - 1.0f;
    }
    case MetronomeClickType::Sawtooth:
      return std::fmod(phase, kTwoPi) / kPi - 1.0f;
    case MetronomeClickType::Noise:
      return 2.0f * random.Range(0.0f, 1.0f) - 1.0f;
    case MetronomeClickType::Custom:
      return 0.6f * std::sin(phase) + 0.3f * std::sin(2.0f * phase) + 0.1f * std::sin(3.0f * phase);
    case MetronomeClickType::File:
      break;
  }
  return 0.0f;
}

std::vector<float> ClickSamples(MetronomeClickType type, float duration, float sampleRate, float volume,
                                engine::Random& random) {
  if (type == MetronomeClickType::File) return {};
  const std::size_t n = ClickSampleCount(duration, sampleRate);
  std::vector<float> samples(n);
  const float step = kClickPhaseStep / sampleRate;
  const float count = static_cast<float>(n);
  float phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float envelope = 1.0f - static_cast<float>(i) / count;
    samples[i] = ClickWaveform(type, phase, random) * envelope * volume;
    phase += step;
  }
  return samples;
}

}  // namespace strata::layers::sound_synth
