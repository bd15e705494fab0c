/*
 * Keeps textures as byte arrays and frames as lists of submitted items, so callers can inspect
 * what was asked for. BeginFrame appends a frame, DrawQuad and DrawLine add to it through
 * OpenFrame, and EndFrame closes it; items sent outside that span are counted and dropped.
 * Uploads, copies and reads find their textures by id in the shared resource table.
 */
#include "render/null_renderer.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"

namespace strata::render {
namespace {

// Rounds to nearest after clamping: 0.5 becomes 127.5 and then 128, and 1.7 becomes 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

NullRenderer::~NullRenderer() = default;

TextureId NullRenderer::Create(int width, int height, bool renderTexture) {
  if (!ValidTextureSize(width, height)) {
    base::LogError(fmt::format("Texture size {}x{} is out of range", width, height));
    return {};
  }
  TextureRecord record;
  record.width = width;
  record.height = height;
  record.renderTexture = renderTexture;
  // A new texture starts as transparent black. The cast comes first so that the product is
  // computed in size_t rather than int.
  record.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  return resources_.AddTexture(std::move(record));
}

base::Status NullRenderer::Upload(TextureId texture, const uint8_t* rgba, int width, int height) {
  TextureRecord* record = resources_.FindTexture(texture);
  if (!record) return base::Fail("Upload to an unknown texture");
  if (!ValidTextureSize(width, height)) return base::Fail(fmt::format("Upload size {}x{} is out of range", width, height));
  size_t bytes = static_cast<size_t>(width) * height * 4;
  // Null pixels are accepted only when the size leaves no bytes to read.
  if (bytes > 0 && !rgba) return base::Fail("Upload without pixels");
  record->width = width;
  record->height = height;
  record->pixels.assign(rgba, rgba + bytes);
  // Raised only after the new pixels are in place, so failed uploads leave TextureVersion
  // unchanged.
  ++record->version;
  return base::Ok{};
}

TextureId NullRenderer::CopyTexture(TextureId source, int width, int height) {
  const TextureRecord* src = resources_.FindTexture(source);
  if (!src || src->width == 0 || src->height == 0) return {};
  // Each side falls back to the source's on its own, so giving only a width keeps the source
  // height.
  if (width <= 0) width = src->width;
  if (height <= 0) height = src->height;
  if (!ValidTextureSize(width, height)) return {};
  // Nearest-neighbour scaling: what the tests need to see is sizes and rough content.
  TextureRecord record;
  record.width = width;
  record.height = height;
  record.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Samples at pixel centres: shrinking 4 rows to 2 reads rows 1 and 3. The min keeps the index
    // within the last row.
    int sy = std::min(src->height - 1, static_cast<int>((y + 0.5) * src->height / height));
    for (int x = 0; x < width; ++x) {
      int sx = std::min(src->width - 1, static_cast<int>((x + 0.5) * src->width / width));
      std::copy_n(&src->pixels[(static_cast<size_t>(sy) * src->width + sx) * 4], 4,
                  &record.pixels[(static_cast<size_t>(y) * width + x) * 4]);
    }
  }
  return resources_.AddTexture(std::move(record));
}

base::Result<Image> NullRenderer::ReadPixels(TextureId source) {
  Image image;
  // kFrameBuffer equals a default TextureId, so passing "none" reads the latest frame, ended or
  // not.
  if (source == kFrameBuffer) {
    if (frames_.empty()) return base::Fail("No frame to read");
    const Frame& frame = frames_.back();
    image.width = frame.width;
    image.height = frame.height;
    image.rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    const uint8_t px[4] = {ToByte(frame.background.r), ToByte(frame.background.g), ToByte(frame.background.b),
                           ToByte(frame.background.a)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) std::copy_n(px, 4, &image.rgba[i]);
    return image;
  }
  const TextureRecord* record = resources_.FindTexture(source);
  if (!record) return base::Fail("ReadPixels of an unknown texture");
  image.width = record->width;
  image.height = record->height;
  image.rgba = record->pixels;
  return image;
}

void NullRenderer::BeginFrame(int width, int height, Color background) {
  Frame frame;
  // Negative sizes become 0; ReadPixels casts them to size_t, where a negative would turn huge.
  frame.width = std::max(width, 0);
  frame.height = std::max(height, 0);
  frame.background = background;
  frame.time = time_;
  frames_.push_back(std::move(frame));
}

// The pointer goes into frames_, so it must not be kept past the next BeginFrame or ClearFrames.
NullRenderer::Frame* NullRenderer::OpenFrame() {
  if (frames_.empty() || frames_.back().ended) {
    ++droppedItems_;
    return nullptr;
  }
  return &frames_.back();
}

void NullRenderer::DrawQuad(const QuadItem& quad) {
  Frame* frame = OpenFrame();
  if (!frame) return;
  frame->quads.push_back(quad);
  // Quads and lines sit in separate lists, so this flag must be pushed with each item. Quad, line,
  // quad gives true, false, true.
  frame->order.push_back(true);
}

void NullRenderer::DrawLine(const LineItem& line) {
  Frame* frame = OpenFrame();
  if (!frame) return;
  frame->lines.push_back(line);
  frame->order.push_back(false);
}

void NullRenderer::EndFrame() {
  if (!frames_.empty()) frames_.back().ended = true;
}

const NullRenderer::Frame& NullRenderer::LastFrame() const {
  static const Frame kEmpty;
  return frames_.empty() ? kEmpty : frames_.back();
}

void NullRenderer::ClearFrames() {
  // The last frame survives even while open, so drawing can go on in it. References to frames
  // taken earlier become invalid.
  if (frames_.size() > 1) frames_.erase(frames_.begin(), frames_.end() - 1);
}

void NullRenderer::FreeTexture(TextureRecord& record) { record.pixels.clear(); }

}  // namespace strata::render
