// Decoded video frames for the player's frame sink: the decoder's planes as they are where
// the drawing side can turn them into colour, else conversion to tight RGBA rows.
// swscale's vector code writes whole blocks, so a row of most widths spills a few bytes past
// its end: the destination gets a padded, aligned stride, and the rows are closed up after.
// Thread: any (one SwsContext per caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "video/picture.h"

struct AVFrame;
struct SwsContext;

namespace strata::video {

struct RgbaLayout {
  int stride = 0;    // bytes from one row to the next while swscale writes
  size_t bytes = 0;  // what the destination must hold, padding included
};

struct Colour {
  bool bt709 = false;  // else BT.601
  bool fullRange = false;
};

// The matrix and range the stream declares. A stream that declares no matrix is taken as
// BT.709 above standard definition (taller than 576 rows), BT.601 otherwise.
Colour ColourOf(const AVFrame& frame);

// Points `out` at the frame's own planes when they are 8-bit Y/U/V (4:2:0, 4:2:2, 4:4:4) or
// NV12; false for every other format, which is converted instead.
bool DescribePlanes(const AVFrame& frame, Picture& out);

// The destination swscale needs for a width x height RGBA picture.
RgbaLayout RgbaLayoutFor(int width, int height);

// Converts `frame` into `dst`, which holds at least RgbaLayoutFor(frame).bytes bytes. On
// success the first width * height * 4 bytes are the picture, top row first, with no padding.
// `sws` is a cached context, made or replaced as the frame's size and format need. The
// stream's matrix and range (ColourOf) are applied; the RGBA is full range.
base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, uint8_t* dst, size_t capacity);

// The same into a vector, grown as needed (its size is the padded size afterwards).
base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, std::vector<uint8_t>& out);

}  // namespace strata::video
