// A decoded video picture as the player hands it to its frame sink: tight RGBA, or the
// decoder's own YUV planes for the drawing side to turn into colour. The pointers are
// valid only during the sink's call.
#pragma once

#include <cstdint>

namespace strata::video {

struct PicturePlane {
  const uint8_t* data = nullptr;
  int stride = 0;  // bytes from one row to the next
  int width = 0;   // in samples (a U/V pair counts once in the interleaved plane)
  int height = 0;
};

struct Picture {
  // Rgba: planes[0] holds width * height * 4 bytes. Yuv: Y, U, V planes, chroma at any
  // subsampling. Nv12: Y, then interleaved U/V.
  enum class Layout { Rgba, Yuv, Nv12 };
  Layout layout = Layout::Rgba;
  int width = 0;
  int height = 0;
  PicturePlane planes[3];
  int planeCount = 1;
  bool bt709 = false;     // else BT.601
  bool fullRange = false; // else 16..235 luma, 16..240 chroma
};

}  // namespace strata::video
