// The mixer's sample loops, run on the audio thread: a clip or a stream ring added into the
// stereo output with linear-interpolation resampling (a straight copy at equal rates).
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/mixer_parts.h"

namespace strata::audio::detail {

// Adds the clip from (index, frac) on, advancing `step` source frames per output frame
// (source rate / output rate). Returns false once a non-looping clip has run out; from then
// on nothing more is added.
bool MixClip(const ClipData& clip, int64_t& index, double& frac, double step, bool loop, float gain,
             float* out, size_t frames);

// Adds frames from the stream's ring, consuming them; where the ring holds too little it adds
// nothing and counts an underrun. Returns the stream frames consumed.
uint64_t MixStream(StreamBuffer& b, double step, float gain, float* out, size_t frames);

}  // namespace strata::audio::detail
