// WebP decoding with libwebp: a still picture, or the first frame of an animation as
// the whole canvas. Serves the media layer's WebP loader (which shows animations as
// their first frame only).
// Thread: any thread (no shared state); the layer calls it on the main thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "media/image.h"

namespace strata::media {

// A still (non-animated) WebP. Animated files are refused: use DecodeWebpFirstFrame.
base::Result<Image> DecodeWebpStill(std::span<const uint8_t> bytes, int64_t maxPixels = kDefaultMaxImagePixels);

// The first frame of an animated WebP, composed on its canvas (a still file works too
// and gives its one picture). The canvas size is checked against `maxPixels` before the
// decoder allocates it.
base::Result<Image> DecodeWebpFirstFrame(std::span<const uint8_t> bytes,
                                         int64_t maxPixels = kDefaultMaxImagePixels);

}  // namespace strata::media
