// The read-back every backend has: a synchronous copy through ReadPixels, kept until taken.
// Backends that can copy without stalling (GlRenderer) replace it.
#include "render/renderer.h"

namespace strata::render {

bool Renderer::BeginFrameReadback() {
  if (FrameReadbacksInFlight() >= kMaxFrameReadbacks) return false;
  auto image = ReadPixels(kFrameBuffer);
  if (!image || image->Empty()) return false;
  readbacks_.push_back(std::move(*image));
  return true;
}

bool Renderer::TakeFrameReadback(Image& out, bool /*wait*/) {
  if (readbacks_.empty()) return false;
  out.width = readbacks_.front().width;
  out.height = readbacks_.front().height;
  std::swap(out.rgba, readbacks_.front().rgba);
  readbacks_.pop_front();
  return true;
}

}  // namespace strata::render
