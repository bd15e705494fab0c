// GifStream: decodes a GIF file frame by frame with giflib and composes each frame onto
// the canvas ourselves (frame rectangles, transparency, disposal), handing out whole-canvas
// RGBA pictures with their delays. Serves the media layer's GIF frame list.
// Thread: one instance is used by one thread at a time.
#pragma once

#include <atomic>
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
  // Sum over all frames of 4 bytes x the larger of the picture and the frame rectangle, for
  // callers that keep every frame; an oversized rectangle costs decoding.
  int64_t maxTotalBytes = int64_t{1} << 30;
  // The composed pictures are scaled down (nearest neighbour, aspect kept) to fit these;
  // 0 leaves that side or area as the file has it. The canvas is kept at the scaled size.
  int maxOutputSide = 0;
  int64_t maxOutputPixels = 0;
};

struct GifFrameImage {
  Image image;      // the whole canvas after this frame was drawn
  int delayMs = 0;  // 10 x the file's hundredths of a second; 0 without a delay of its own
};

// What a frame's records say, read without decoding its pixels.
struct GifFrameInfo {
  int delayMs = 0;
  int64_t rectPixels = 0;  // area of the frame rectangle as the file states it
};

class GifStream {
 public:
  // Takes the file's bytes and reads the header and global palette. Fails on data that
  // is not a GIF, a version other than 87a/89a, an empty canvas or one over the limits.
  static base::Result<GifStream> Open(std::vector<uint8_t> bytes, const GifLimits& limits = {});
  // The same over bytes shared with others (a player that rewinds opens them again).
  static base::Result<GifStream> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, const GifLimits& limits = {});

  GifStream(GifStream&&) noexcept;
  GifStream& operator=(GifStream&&) noexcept;
  ~GifStream();

  int Width() const;   // size of the composed pictures: the canvas, scaled down to the limits
  int Height() const;
  int CanvasWidth() const;  // the canvas as the file states it
  int CanvasHeight() const;

  // The next frame in file order, or nullopt after the last one. Damaged or truncated
  // data, or a frame that would pass the limits, is an error; after an error or the end
  // every later call gives the same answer.
  base::Result<std::optional<GifFrameImage>> Next();
  // The same, composed into `out` (its buffer is reused); gives the frame's delay.
  base::Result<std::optional<int>> NextInto(Image& out);
  // Reads the next frame's records but skips its pixel data (no decoding, the canvas stays as
  // it is): for a first pass that only counts frames and delays. Do not mix with Next.
  base::Result<std::optional<GifFrameInfo>> Skip();

  // Once `*cancel` is set, a frame being decoded stops at its next row with an error (a large
  // frame takes a while, and its owner may be waiting to go away). Null: never.
  void SetCancel(const std::atomic<bool>* cancel);

 private:
  struct State;
  explicit GifStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace strata::media
