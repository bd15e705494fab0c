/*
 * Adds clip and stream samples into an interleaved stereo buffer, reading the source at a
 * fractional position that moves `step` source frames per output frame. Both loops add to what the
 * buffer already holds, so the caller clears it once and mixes many sources in turn. The position
 * is a whole frame plus a fraction below 1, kept between calls so that blocks join without a seam.
 * A clip's position belongs to the caller; a stream's lives in its ring, whose `read` and
 * `written` counters are shared with the pushing thread.
 */
#include "audio/mix_kernels.h"

#include <algorithm>
#include <cmath>

namespace strata::audio::detail {

namespace {

// Mono goes to both sides at full level. The index is not checked, so callers keep it inside the
// data.
void ReadFrame(const float* s, int channels, int64_t i, float& l, float& r) {
  if (channels == 1) {
    l = r = s[i];
  } else {
    l = s[2 * i];
    r = s[2 * i + 1];
  }
}

// With frac 0.75 and step 0.5 the sum is 1.25: index moves by 1 and frac becomes 0.25.
void Advance(int64_t& index, double& frac, double step) {
  frac += step;
  if (frac >= 1.0) {
    // frac is never negative, so truncation is the floor (and cheaper than std::floor).
    const auto whole = static_cast<int64_t>(frac);
    index += whole;
    frac -= static_cast<double>(whole);
  }
}

}  // namespace

// An empty clip returns false even when looping, which also keeps the modulo below from dividing
// by zero.
bool MixClip(const ClipData& clip, int64_t& index, double& frac, double step, bool loop, float gain,
             float* out, size_t frames) {
  const int64_t n = clip.frames;
  if (n == 0) return false;
  const float* s = clip.samples.data();
  size_t k = 0;
  // Step 1 never clears a fraction, so a seek to frame 10.5 stays on the interpolating branch.
  if (step == 1.0 && frac == 0.0) {
    // Equal rates: a straight copy, so the output is bit-exact.
    while (k < frames) {
      if (index >= n) {
        if (!loop) return false;
        // The remainder keeps an overshoot: index 5 in a clip of 4 frames goes on at 1.
        index %= n;
      }
      const size_t run = std::min<size_t>(frames - k, static_cast<size_t>(n - index));
      float* o = out + 2 * k;
      if (clip.channels == 1) {
        const float* in = s + index;
        for (size_t j = 0; j < run; ++j) {
          const float v = in[j] * gain;
          o[2 * j] += v;
          o[2 * j + 1] += v;
        }
      } else {
        const float* in = s + 2 * index;
        for (size_t j = 0; j < 2 * run; ++j) o[j] += in[j] * gain;
      }
      k += run;
      index += static_cast<int64_t>(run);
    }
  } else {
    while (k < frames) {
      if (index >= n) {
        if (!loop) return false;
        index %= n;
      }
      float l, r;
      ReadFrame(s, clip.channels, index, l, r);
      if (frac != 0.0) {
        float l1 = l, r1 = r;  // past the end of a one-time clip: hold the last frame
        if (index + 1 < n) {
          ReadFrame(s, clip.channels, index + 1, l1, r1);
        } else if (loop) {
          // The last frame blends into the first, so the loop point has no jump.
          ReadFrame(s, clip.channels, 0, l1, r1);
        }
        const float f = static_cast<float>(frac);
        l += (l1 - l) * f;
        r += (r1 - r) * f;
      }
      out[2 * k] += l * gain;
      out[2 * k + 1] += r * gain;
      ++k;
      Advance(index, frac, step);
    }
  }
  // A clip that ends exactly with the block is reported now, not one block later.
  if (index >= n) {
    if (!loop) return false;
    index %= n;
  }
  return true;
}

uint64_t MixStream(StreamBuffer& b, double step, float gain, float* out, size_t frames) {
  uint64_t r = b.read.load(std::memory_order_relaxed);
  // Acquire pairs with the release in PushStream: the samples of every counted frame are visible
  // here.
  const uint64_t w = b.written.load(std::memory_order_acquire);
  const float* d = b.data.get();
  uint64_t underrun = 0;
  uint64_t consumed = 0;
  for (size_t k = 0; k < frames; ++k) {
    const uint64_t avail = w - r;
    // Interpolation reads the following frame too.
    const uint64_t need = b.frac != 0.0 ? 2 : 1;
    // On an underrun the position stays put, so the sound resumes where it broke off.
    if (avail < need) {
      ++underrun;
      continue;
    }
    float l, rr;
    ReadFrame(d, b.channels, static_cast<int64_t>(r % b.capacity), l, rr);
    if (b.frac != 0.0) {
      float l1, r1;
      ReadFrame(d, b.channels, static_cast<int64_t>((r + 1) % b.capacity), l1, r1);
      const float f = static_cast<float>(b.frac);
      l += (l1 - l) * f;
      rr += (r1 - rr) * f;
    }
    out[2 * k] += l * gain;
    out[2 * k + 1] += rr * gain;
    b.frac += step;
    const double whole = std::floor(b.frac);
    // A step of 2 with one frame queued advances by 1; passing `written` would make w - r wrap to
    // a huge count.
    const uint64_t advance = std::min(static_cast<uint64_t>(whole), avail);
    r += advance;
    consumed += advance;
    b.frac -= whole;
  }
  b.read.store(r, std::memory_order_release);
  if (underrun) b.underruns.fetch_add(underrun, std::memory_order_relaxed);
  return consumed;
}

}  // namespace strata::audio::detail
