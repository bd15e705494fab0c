// GifAnimation: a GIF played in order from its bytes without keeping its frames. A first pass
// over the records gives the frame count and delays; each picture is then composed when it is
// wanted, the file being read again from its start for every pass. Large files are opened and
// composed one frame ahead on a worker thread of the animation's own; small ones on the
// caller's thread, so their first frame is there at once.
// Thread: every public call from one thread (the layer: the main thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "media/gif_stream.h"
#include "media/image.h"

namespace strata::media {

struct GifPlayOptions {
  GifLimits limits;  // maxTotalBytes does not apply: no frame is kept
  // Files up to this size whose canvas and frame rectangles are all up to this area are
  // composed on the caller's thread: a frame of that size takes a few milliseconds.
  size_t inlineBytes = size_t{1} << 20;
  int64_t inlinePixels = int64_t{1} << 20;
};

class GifAnimation {
 public:
  GifAnimation(std::vector<uint8_t> bytes, const GifPlayOptions& options);
  // The same from a file, read where it is decoded: a large one on the worker. Files over
  // `maxFileBytes` are refused.
  GifAnimation(const std::filesystem::path& file, size_t maxFileBytes, const GifPlayOptions& options);
  ~GifAnimation();  // stops the worker and waits for it
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // False while the worker still reads the file and composes the first frame.
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // Once ready: an error when no frame can be shown (the rest below is then empty).
  const base::Status& OpenStatus() const { return status_; }
  int Width() const { return width_; }  // the composed pictures
  int Height() const { return height_; }
  const std::vector<int>& DelaysMs() const { return delays_; }  // per frame, file order; 0: none given
  bool OnWorker() const { return worker_.joinable(); }

  // The next frame in order, the first one first and after the last one again the first, or
  // nullptr while the worker has not composed it. `index` gets its number. The picture stays
  // valid until the next call. A frame that cannot be decoded ends the list there: its number
  // and those after it never come (see TakeWarning).
  const Image* TakeNext(int* index);
  // A line for the log about frames lost to damage, once; empty when there is none.
  std::string TakeWarning();

 private:
  struct Decoder;
  void Start(bool smallFile, const GifPlayOptions& options);
  void Run(bool onWorker);

  std::unique_ptr<Decoder> decoder_;
  base::Status status_ = base::Ok{};
  int width_ = 0, height_ = 0;
  std::vector<int> delays_;
  std::atomic<bool> ready_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool hasNext_ = false;  // next_ holds a composed frame for the taker
  Image next_;
  int nextIndex_ = 0;
  Image handed_;  // the taker's picture
  std::string warning_;
  std::thread worker_;
};

}  // namespace strata::media
