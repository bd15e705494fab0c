// Image: a decoded picture as the media decoders hand it to the media layer.
// Plain data, owned by whoever holds it; no thread affinity.
#pragma once

#include <cstdint>
#include <vector>

namespace strata::media {

// 8-bit RGBA, rows top to bottom, width * 4 bytes per row with no padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Default pixel cap for one decoded still picture: 16384 x 16384 (a 1 GiB RGBA
// buffer) is past the largest WebP and past any texture a GPU of ours accepts.
inline constexpr int64_t kDefaultMaxImagePixels = int64_t{16384} * 16384;

}  // namespace strata::media
