/*
 * Computes sample vectors for two kinds of sound. BinauralSamples gets its length from
 * BinauralLoopFrames, so that the end of the loop meets its start, then fills both channels.
 * ClickSamples gets its length from ClickSampleCount and calls ClickWaveform once per sample.
 * Nothing is kept between calls except the state of the caller's Random, which only the Noise
 * waveform advances.
 */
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

namespace {
// Distance of x cycles from the nearest whole cycle.
double CycleError(double cycles) { return std::abs(cycles - std::round(cycles)); }
}  // namespace

// At 48000 Hz, 200 and 210.5 Hz miss after one second by half a cycle on the right, but fit after
// two (400 and 421 cycles), giving 96000 frames. A rate below 1 gives 0 frames.
std::size_t BinauralLoopFrames(float leftFrequency, float rightFrequency, float sampleRate) {
  const auto second = static_cast<std::size_t>(std::max(0.0f, std::floor(sampleRate)));
  if (second == 0) return 0;
  const double left = leftFrequency, right = rightFrequency, rate = second;
  auto seamError = [&](std::size_t frames) {
    const double n = static_cast<double>(frames);
    return std::max(CycleError(left * n / rate), CycleError(right * n / rate));
  };
  for (int k = 1; k <= kMaxBinauralLoopSeconds; ++k)
    if (seamError(second * static_cast<std::size_t>(k)) < kBinauralSeamTolerance) return second * static_cast<std::size_t>(k);
  // No whole number of seconds fits both: the shortest loop of at least a second that comes
  // closest to whole cycles of both channels.
  std::size_t best = second;
  double bestError = seamError(second);
  // Tries every length frame by frame, so it is far slower than the loop above. The strict
  // comparison keeps the shortest of equally good lengths.
  for (std::size_t n = second + 1; n <= second * kMaxBinauralLoopSeconds; ++n) {
    const double e = seamError(n);
    if (e < bestError) {
      best = n;
      bestError = e;
      if (e < kBinauralSeamTolerance) break;
    }
  }
  return best;
}

std::vector<float> BinauralSamples(float baseFrequency, float frequencyOffset, float amplitude, float sampleRate) {
  const float rightFrequency = baseFrequency + frequencyOffset;
  const std::size_t frames = BinauralLoopFrames(baseFrequency, rightFrequency, sampleRate);
  std::vector<float> samples(frames * 2);
  // Floored like the rate in BinauralLoopFrames; with another rate the chosen length would no
  // longer match the cycles.
  const double rate = std::floor(sampleRate);
  const double left = baseFrequency / rate, right = rightFrequency / rate;
  constexpr double kTwoPiD = 6.283185307179586;
  for (std::size_t i = 0; i < frames; ++i) {
    const double n = static_cast<double>(i);
    // Whole cycles dropped first, so the sine's argument stays small and exact.
    const double l = left * n, r = right * n;
    samples[2 * i] = static_cast<float>(std::sin(kTwoPiD * (l - std::floor(l)))) * amplitude;
    samples[2 * i + 1] = static_cast<float>(std::sin(kTwoPiD * (r - std::floor(r)))) * amplitude;
  }
  return samples;
}

std::size_t ClickSampleCount(float duration, float sampleRate) {
  const float product = duration * sampleRate;
  // A negative or NaN product fails the comparison and gives 0, so it never reaches the cast.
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
      // Rounding in the reduction above can leave r slightly outside one period; the clamp keeps
      // the result within -1..1.
      r = std::clamp(r, 0.0f, kTwoPi);
      // Starts at the trough: r = 0 gives -1, π/2 gives 0 and π gives 1.
      return (kPi - std::abs(r - kPi)) / kHalfPi - 1.0f;
    }
    case MetronomeClickType::Sawtooth:
      // Rises from -1 towards 1 in each period. This relies on a phase of 0 or more, since fmod
      // keeps the sign of its argument.
      return std::fmod(phase, kTwoPi) / kPi - 1.0f;
    case MetronomeClickType::Noise:
      return 2.0f * random.Range(0.0f, 1.0f) - 1.0f;
    case MetronomeClickType::Custom:
      // The weights add up to 1, so the sum stays within -1..1.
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
  // At 48000 Hz this is about 0.131 radians, or 48 samples per period.
  const float step = kClickPhaseStep / sampleRate;
  const float count = static_cast<float>(n);
  float phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Falls from 1 to 1/n at the last sample, not quite to 0. With n = 0 the loop is skipped, so
    // count is never a zero divisor.
    const float envelope = 1.0f - static_cast<float>(i) / count;
    samples[i] = ClickWaveform(type, phase, random) * envelope * volume;
    phase += step;
  }
  return samples;
}

}  // namespace strata::layers::sound_synth
