// WebP through libwebp (still) and libwebpdemux's animation decoder (first frame).
#include "media/webp_image.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

namespace strata::media {
namespace {

// Decodes WebP data into RGBA, either as one still picture or as the first composed canvas of an
// animation. Both entry points start with ReadFeatures, which refuses bad headers and oversized
// pictures before pixel memory is taken. The still path lets libwebp write directly into the
// Image's buffer, while the animation path copies out of a canvas the decoder owns. libwebp status
// codes become readable text in the error messages.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated data";
  }
  return "unknown error";
}

// Reads the header (the canvas, for an animation) and checks the size before any pixel
// buffer exists.
base::Result<WebPBitstreamFeatures> ReadFeatures(std::span<const uint8_t> bytes, int64_t maxPixels) {
  if (bytes.empty()) return base::Fail("empty WebP data");
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return base::Fail(fmt::format("not a readable WebP: {}", StatusText(status)));
  // Widened before multiplying, as a canvas of 65536 x 65535 has 4,294,901,760 pixels, too many
  // for a 32-bit int. A picture of exactly `maxPixels` passes.
  const int64_t pixels = int64_t{features.width} * features.height;
  if (features.width <= 0 || features.height <= 0) return base::Fail("WebP picture has no pixels");
  if (pixels > maxPixels) {
    return base::Fail(fmt::format("WebP picture too large: {}x{} exceeds the cap of {} pixels", features.width,
                                  features.height, maxPixels));
  }
  return features;
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

}  // namespace

base::Result<Image> DecodeWebpStill(std::span<const uint8_t> bytes, int64_t maxPixels) {
  auto features = ReadFeatures(bytes, maxPixels);
  if (!features) return base::Fail(features.error());
  if (features->has_animation) return base::Fail("WebP is animated; a still decode cannot read it");
  Image image;
  image.width = features->width;
  image.height = features->height;
  const int stride = image.width * 4;
  image.rgba.resize(static_cast<size_t>(stride) * image.height);
  WebPDecoderConfig config;
  // Has to run before any field is set, because it resets the whole config. It fails when the
  // headers and the linked library disagree on the ABI version.
  if (!WebPInitDecoderConfig(&config)) return base::Fail("WebP decoder version mismatch");
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  // libwebp writes through this pointer, so `image.rgba` must keep its size and storage until
  // WebPDecode returns.
  config.output.u.RGBA.rgba = image.rgba.data();
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = image.rgba.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Called before the status test so that success and failure both release what libwebp holds.
  // External memory is left alone, so the Image keeps its pixels.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return base::Fail(fmt::format("cannot decode WebP: {}", StatusText(status)));
  return image;
}

base::Result<Image> DecodeWebpFirstFrame(std::span<const uint8_t> bytes, int64_t maxPixels) {
  auto features = ReadFeatures(bytes, maxPixels);
  if (!features) return base::Fail(features.error());
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return base::Fail("WebP decoder version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // Only points at the caller's bytes; they must stay valid for as long as `decoder` lives.
  WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return base::Fail("cannot open WebP animation: damaged or truncated data");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return base::Fail("cannot read WebP animation info");
  if (info.frame_count == 0) return base::Fail("WebP animation has no frames");
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  // Gives the full canvas, not just the frame's own rectangle, so the copy below can use the
  // canvas size. `timestamp` is required by the call but not used.
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
    return base::Fail("cannot decode the first WebP frame: damaged or truncated data");
  }
  Image image;
  image.width = static_cast<int>(info.canvas_width);
  image.height = static_cast<int>(info.canvas_height);
  // The canvas belongs to the decoder and goes away with it on return, hence the copy. A 400 x 300
  // canvas copies 480,000 bytes.
  image.rgba.assign(canvas, canvas + static_cast<size_t>(image.width) * image.height * 4);
  return image;
}

}  // namespace strata::media
