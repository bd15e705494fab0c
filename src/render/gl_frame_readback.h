// Frame read-back without a stall for GlRenderer: a small ring of pixel buffer objects. Begin
// queues the copy of the back buffer into the next buffer and fences it; Take maps the oldest
// buffer once its fence has passed (normally a frame later), so the frame loop never waits for
// the GPU. Needs the renderer's GL context current; main thread only.
#pragma once

#include <array>
#include <cstddef>

#include "render/render_types.h"

namespace strata::render {

class GlFrameReadback {
 public:
  GlFrameReadback() = default;
  ~GlFrameReadback();
  GlFrameReadback(const GlFrameReadback&) = delete;
  GlFrameReadback& operator=(const GlFrameReadback&) = delete;

  static constexpr int kSlots = 3;

  // Copies the bound back buffer of width x height pixels; false when every slot is in flight.
  bool Begin(int width, int height);
  // See Renderer::TakeFrameReadback.
  bool Take(Image& out, bool wait);
  int InFlight() const { return count_; }

 private:
  struct Slot {
    unsigned buffer = 0;
    size_t capacity = 0;  // bytes allocated for the buffer
    void* fence = nullptr;
    int width = 0, height = 0;
  };
  std::array<Slot, kSlots> slots_{};
  int first_ = 0;  // oldest in flight
  int count_ = 0;
};

}  // namespace strata::render
