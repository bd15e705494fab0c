// Still-picture decoding (JPEG, PNG, BMP, TIFF, TGA) through SDL2_image, and a capped
// whole-file read. Serves the media layer's picture loader.
// Thread: any thread (no shared state); the layer calls it on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "media/image.h"

namespace strata::media {

// Decodes encoded picture bytes into RGBA, choosing the reader by the bytes: GIF (first frame)
// through our GIF decoder, WebP (first frame) through libwebp, PNG, JPEG, BMP and TIFF through
// their SDL2_image readers; anything else is refused. TGA files carry no magic number, so a
// `nameHint` ending in ".tga" (any case) selects the TGA reader for bytes of no other format.
// Pictures over `maxPixels` are refused; for PNG, JPEG, BMP
// and TGA the size is read from the header, before the decoder allocates anything.
// GIF canvases of more pixels are composed scaled down to this area (aspect kept).
inline constexpr int64_t kMaxGifStillPixels = int64_t{1920} * 1080;

base::Result<Image> DecodeStillImage(std::span<const uint8_t> bytes, std::string_view nameHint,
                                     int64_t maxPixels = kDefaultMaxImagePixels);

// Reads a whole regular file. Files larger than `capBytes` are refused before reading.
base::Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path,
                                                 size_t capBytes);

}  // namespace strata::media
