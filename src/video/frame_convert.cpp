#include "video/frame_convert.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace strata::video {
namespace {
// Row alignment and tail room: more than the widest vector store swscale makes.
constexpr int kRowAlign = 64;
constexpr size_t kTailPadding = 64;
}  // namespace

RgbaLayout RgbaLayoutFor(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const int stride = (width * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
  return {stride, static_cast<size_t>(stride) * static_cast<size_t>(height) + kTailPadding};
}

base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, uint8_t* dst, size_t capacity) {
  const int w = frame.width, h = frame.height;
  const RgbaLayout layout = RgbaLayoutFor(w, h);
  if (layout.bytes == 0) return base::Fail("video frame has no pixels");
  if (!dst || capacity < layout.bytes) return base::Fail("video frame buffer too small");
  sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_RGBA,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return base::Fail("cannot convert video pixel format");
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {layout.stride, 0, 0, 0};
  int rows = sws_scale(sws, frame.data, frame.linesize, 0, h, planes, strides);
  if (rows != h) return base::Fail("video frame conversion failed");
  const size_t tight = static_cast<size_t>(w) * 4;
  if (tight != static_cast<size_t>(layout.stride)) {
    // Close up the rows in place; each moves towards the front, so none is overwritten early.
    for (int y = 1; y < h; ++y) std::memmove(dst + tight * y, dst + static_cast<size_t>(layout.stride) * y, tight);
  }
  return base::Ok{};
}

base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, std::vector<uint8_t>& out) {
  const RgbaLayout layout = RgbaLayoutFor(frame.width, frame.height);
  if (out.size() < layout.bytes) out.resize(layout.bytes);
  return ConvertToRgba(sws, frame, out.data(), out.size());
}

}  // namespace strata::video
