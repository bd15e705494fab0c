// Builds GIF files in memory with giflib's encoder, for the media tests and benchmarks.
// Every field maps onto one thing the file states, so a test can name exactly the case it makes.
#pragma once

#include <cstdint>
#include <vector>

namespace strata::media::fixture {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct GifFixtureFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width * height palette indices, rows top to bottom
  bool hasControl = false;       // write a Graphics Control Extension before the image
  int disposal = 0;              // 0 unspecified, 1 keep, 2 background, 3 previous
  int delayCs = 0;               // hundredths of a second
  int transparentIndex = -1;
  std::vector<Rgb> localPalette;  // empty: the frame uses the global palette
  bool interlaced = false;        // rows are written in the four-pass order
};

struct GifFixture {
  int width = 0, height = 0;
  std::vector<Rgb> globalPalette;  // empty: no global palette
  std::vector<GifFixtureFrame> frames;
  bool trailer = true;  // false leaves out the closing 0x3B byte
};

// The encoded file. Palettes are padded to a power of two with black.
std::vector<uint8_t> EncodeGif(const GifFixture& fixture);

}  // namespace strata::media::fixture
