// The generated sounds of the binaural-beat and metronome layers: pure single-precision sample
// code with no scene, mixer or clip in sight, so tests can check the waveforms directly.
// Any thread; callers pass values that are already inside their declared ranges.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "layers/layer_types.h"

namespace strata::engine {
class Random;
}

namespace strata::layers::sound_synth {

// The longest binaural loop, in seconds: the clip is held in memory and computed at each edit.
inline constexpr int kMaxBinauralLoopSeconds = 10;
// A seam whose phase is off by less than this many cycles counts as joined (the rounding of a
// decimal frequency to a float is about 1e-5 cycles over the longest loop).
inline constexpr double kBinauralSeamTolerance = 1e-4;

// Frames of a binaural loop that holds whole periods of both channels, so that it joins without
// a phase jump: the fewest whole seconds (up to kMaxBinauralLoopSeconds) in which both
// frequencies complete whole cycles, which is one second for whole hertz; otherwise the frame
// count up to that length whose seam is the closest to whole cycles of both.
std::size_t BinauralLoopFrames(float leftFrequency, float rightFrequency, float sampleRate);

// BinauralLoopFrames(...) stereo frames, interleaved left then right: left a sine at
// baseFrequency, right a sine at baseFrequency + frequencyOffset, both starting at phase 0, peak
// `amplitude`. Frequencies in hertz, sampleRate in hertz (> 0). The phase is computed in double
// precision: a single-precision product of frequency and frame index loses whole radians within
// a loop of several seconds.
std::vector<float> BinauralSamples(float baseFrequency, float frequencyOffset, float amplitude, float sampleRate);

// ceil(duration × sampleRate) computed in single precision: 2400 at 0.05 s and 48000 Hz.
std::size_t ClickSampleCount(float duration, float sampleRate);

// One waveform value of a 1000 Hz click at `phase` radians (File gives 0). Noise draws from
// `random`, one draw per call.
float ClickWaveform(MetronomeClickType type, float phase, engine::Random& random);

// A mono click: the waveform under a linearly falling envelope (1 down towards 0), times
// `volume`. Empty for File.
std::vector<float> ClickSamples(MetronomeClickType type, float duration, float sampleRate, float volume,
                                engine::Random& random);

}  // namespace strata::layers::sound_synth
