#include "video/frame_convert.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace strata::video {
namespace {
// Row alignment and tail room: more than the widest vector store swscale makes.
constexpr int kRowAlign = 64;
constexpr size_t kTailPadding = 64;

// The full-range formats of old decoders stand for the plain ones with full range.
AVPixelFormat PlainFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: return format;
  }
}
}  // namespace

Colour ColourOf(const AVFrame& frame) {
  Colour colour;
  const auto format = static_cast<AVPixelFormat>(frame.format);
  colour.fullRange = frame.color_range == AVCOL_RANGE_JPEG || PlainFormat(format) != format;
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709: colour.bt709 = true; break;
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED: colour.bt709 = frame.height > 576; break;
    default: colour.bt709 = false; break;
  }
  return colour;
}

bool DescribePlanes(const AVFrame& frame, Picture& out) {
  const auto format = PlainFormat(static_cast<AVPixelFormat>(frame.format));
  const bool nv12 = format == AV_PIX_FMT_NV12;
  if (!nv12 && format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUV422P && format != AV_PIX_FMT_YUV444P) {
    return false;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc || frame.width <= 0 || frame.height <= 0) return false;
  const int planes = nv12 ? 2 : 3;
  for (int p = 0; p < planes; ++p) {
    if (!frame.data[p] || frame.linesize[p] <= 0) return false;  // bottom-up rows: convert
  }
  const Colour colour = ColourOf(frame);
  out = Picture{};
  out.layout = nv12 ? Picture::Layout::Nv12 : Picture::Layout::Yuv;
  out.width = frame.width;
  out.height = frame.height;
  out.planeCount = planes;
  out.bt709 = colour.bt709;
  out.fullRange = colour.fullRange;
  const int chromaWidth = AV_CEIL_RSHIFT(frame.width, desc->log2_chroma_w);
  const int chromaHeight = AV_CEIL_RSHIFT(frame.height, desc->log2_chroma_h);
  for (int p = 0; p < planes; ++p) {
    out.planes[p] = {frame.data[p], frame.linesize[p], p == 0 ? frame.width : chromaWidth,
                     p == 0 ? frame.height : chromaHeight};
  }
  return true;
}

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
  const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(frame.format));
  // The exact arithmetic path: swscale's table-driven one is up to 3 levels off, and frames
  // converted here must look like the ones the renderer converts from planes.
  constexpr int kFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  sws = sws_getCachedContext(sws, w, h, format, w, h, AV_PIX_FMT_RGBA, kFlags, nullptr, nullptr, nullptr);
  if (!sws) return base::Fail("cannot convert video pixel format");
  const Colour colour = ColourOf(frame);
  const int* matrix = sws_getCoefficients(colour.bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  // Fails (harmlessly) for sources without a matrix, such as RGB ones.
  sws_setColorspaceDetails(sws, matrix, colour.fullRange ? 1 : 0, matrix, 1, 0, 1 << 16, 1 << 16);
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
