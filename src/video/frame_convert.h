// Conversion of decoded video frames to tight RGBA rows for the player's frame queue.
// swscale's vector code writes whole blocks, so a row of most widths spills a few bytes past
// its end: the destination gets a padded, aligned stride, and the rows are closed up after.
// Thread: any (one SwsContext per caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"

struct AVFrame;
struct SwsContext;

namespace strata::video {

struct RgbaLayout {
  int stride = 0;    // bytes from one row to the next while swscale writes
  size_t bytes = 0;  // what the destination must hold, padding included
};

// The destination swscale needs for a width x height RGBA picture.
RgbaLayout RgbaLayoutFor(int width, int height);

// Converts `frame` into `dst`, which holds at least RgbaLayoutFor(frame).bytes bytes. On
// success the first width * height * 4 bytes are the picture, top row first, with no padding.
// `sws` is a cached context, made or replaced as the frame's size and format need.
base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, uint8_t* dst, size_t capacity);

// The same into a vector, grown as needed (its size is the padded size afterwards).
base::Status ConvertToRgba(SwsContext*& sws, const AVFrame& frame, std::vector<uint8_t>& out);

}  // namespace strata::video
