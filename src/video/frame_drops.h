// Why video frames were dropped, for the player's statistics and the benchmarks that look
// for the avoidable drops.
#pragma once

#include <cstdint>

namespace strata::video {

struct FrameDrops {
  // Decoded so long after its time that showing it would hold the picture behind the clock;
  // never queued.
  uint64_t late = 0;
  // Queued in time, but no update came while it was the frame to show: a newer frame was
  // already due at the next one (the main loop was late).
  uint64_t missed = 0;
  // Queued after its time, and a newer frame was due by the next update (the decoder was late).
  uint64_t overtaken = 0;

  uint64_t Total() const { return late + missed + overtaken; }
  FrameDrops& operator+=(const FrameDrops& o) {
    late += o.late;
    missed += o.missed;
    overtaken += o.overtaken;
    return *this;
  }
};

}  // namespace strata::video
