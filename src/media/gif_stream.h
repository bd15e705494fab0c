// GifStream: decodes a GIF file frame by frame with giflib and composes each frame onto
// the canvas ourselves (frame rectangles, transparency, disposal), handing out whole-canvas
// RGBA pictures with their delays. Serves the media layer's GIF frame list.
// Thread: one instance is used by one thread at a time (the layer: the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "media/image.h"

namespace strata::media {

// What one GIF may make us allocate. Checked before the memory is taken.
struct GifLimits {
  // Canvas (logical screen) area; also the cap on one frame rectangle's area.
  int64_t maxCanvasPixels = int64_t{8192} * 8192;
  // Sum over all frames of 4 bytes x the larger of the canvas and the frame rectangle:
  // the caller keeps every whole-canvas frame, and an oversized rectangle costs decoding.
  int64_t maxTotalBytes = int64_t{1} << 30;
};

struct GifFrameImage {
  Image image;      // the whole canvas after this frame was drawn
  int delayMs = 0;  // 10 x the file's hundredths of a second; 0 without a delay of its own
};

class GifStream {
 public:
  // Takes the file's bytes and reads the header and global palette. Fails on data that
  // is not a GIF, a version other than 87a/89a, an empty canvas or one over the limits.
  static base::Result<GifStream> Open(std::vector<uint8_t> bytes, const GifLimits& limits = {});

  GifStream(GifStream&&) noexcept;
  GifStream& operator=(GifStream&&) noexcept;
  ~GifStream();

  int Width() const;   // canvas size in pixels
  int Height() const;

  // The next frame in file order, or nullopt after the last one. Damaged or truncated
  // data, or a frame that would pass the limits, is an error; after an error or the end
  // every later call gives the same answer.
  base::Result<std::optional<GifFrameImage>> Next();

 private:
  struct State;
  explicit GifStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace strata::media
