#include "render/gl_frame_readback.h"

#include <epoxy/gl.h>

#include <cstring>

#include "render/gl_renderer.h"

namespace strata::render {

namespace {

// A generous bound for a blocking take: a copy that has not finished by then never will.
constexpr GLuint64 kWaitNanos = 2'000'000'000;

}  // namespace

GlFrameReadback::~GlFrameReadback() {
  for (Slot& slot : slots_) {
    if (slot.fence) glDeleteSync(static_cast<GLsync>(slot.fence));
    if (slot.buffer) glDeleteBuffers(1, &slot.buffer);
  }
}

bool GlFrameReadback::Begin(int width, int height) {
  if (count_ >= kSlots || width <= 0 || height <= 0) return false;
  Slot& slot = slots_[static_cast<size_t>((first_ + count_) % kSlots)];
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (!slot.buffer) glGenBuffers(1, &slot.buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  if (slot.capacity != bytes) {
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    slot.capacity = bytes;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // BGRA is the frame buffer's own layout on common drivers: the copy needs no conversion
  // there (Mesa's software rasteriser reads RGBA about five times slower); Take swaps the
  // channels while it turns the rows.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  slot.width = width;
  slot.height = height;
  ++count_;
  return true;
}

bool GlFrameReadback::Take(Image& out, bool wait) {
  if (count_ == 0) return false;
  Slot& slot = slots_[static_cast<size_t>(first_)];
  auto fence = static_cast<GLsync>(slot.fence);
  const GLenum state = glClientWaitSync(fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                        wait ? kWaitNanos : 0);
  if (state == GL_TIMEOUT_EXPIRED && !wait) return false;
  glDeleteSync(fence);
  slot.fence = nullptr;
  first_ = (first_ + 1) % kSlots;
  --count_;
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;

  const size_t rowBytes = static_cast<size_t>(slot.width) * 4;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const auto* mapped = static_cast<const uint8_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(slot.capacity), GL_MAP_READ_BIT));
  bool ok = mapped != nullptr;
  if (ok) {
    out.width = slot.width;
    out.height = slot.height;
    out.rgba.resize(slot.capacity);
    // GL's rows run bottom-up; the copy out of the buffer turns them the right way up and
    // swaps blue and red.
    const size_t pixels = static_cast<size_t>(slot.width);
    for (int y = 0; y < slot.height; ++y) {
      const uint8_t* from = mapped + static_cast<size_t>(slot.height - 1 - y) * rowBytes;
      uint8_t* to = &out.rgba[static_cast<size_t>(y) * rowBytes];
      for (size_t x = 0; x < pixels; ++x) {
        uint32_t v;
        std::memcpy(&v, from + x * 4, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(to + x * 4, &v, 4);
      }
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return ok;
}

bool GlRenderer::BeginFrameReadback() {
  Flush();
  if (frameWidth_ <= 0 || frameHeight_ <= 0) return false;
  if (!readback_) readback_ = std::make_unique<GlFrameReadback>();
  return readback_->Begin(frameWidth_, frameHeight_);
}

bool GlRenderer::TakeFrameReadback(Image& out, bool wait) {
  return readback_ && readback_->Take(out, wait);
}

int GlRenderer::FrameReadbacksInFlight() const { return readback_ ? readback_->InFlight() : 0; }

}  // namespace strata::render
