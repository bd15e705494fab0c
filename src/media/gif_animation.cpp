// The frame list comes from GifStream::Skip (records only); pictures from NextInto on a stream
// opened again at each pass. Memory: the bytes, the canvas, one saved rectangle and two
// pictures (the one composed ahead and the taker's), whatever the number of frames.
#include "media/gif_animation.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "media/still_image.h"

namespace strata::media {

struct GifAnimation::Decoder {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::filesystem::path file;  // read by Scan when there are no bytes yet
  size_t maxFileBytes = 0;
  GifLimits limits;
  std::atomic<bool> cancel{false};
  bool scanned = false;
  std::vector<int> delays;
  int64_t largestRect = 0;
  int width = 0, height = 0;
  int count = 0;      // frames that can be shown; shrinks when one turns out damaged
  int nextIndex = 0;  // the frame the stream gives next
  std::optional<GifStream> stream;
  std::string warning;

  base::Status Scan() {
    scanned = true;
    if (!bytes) {
      auto read = ReadFileBytes(file, maxFileBytes);
      if (!read) return base::Fail(read.error());
      bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
    }
    auto opened = GifStream::Open(bytes, limits);
    if (!opened) return base::Fail(opened.error());
    width = opened->Width();
    height = opened->Height();
    while (!cancel.load(std::memory_order_relaxed)) {
      auto frame = opened->Skip();
      if (!frame) {
        if (delays.empty()) return base::Fail(frame.error());
        warning = fmt::format("GIF damaged after frame {0}: showing the {0} frames before ({1})", delays.size(),
                              frame.error());
        break;
      }
      if (!frame->has_value()) break;
      delays.push_back((*frame)->delayMs);
      largestRect = std::max(largestRect, (*frame)->rectPixels);
    }
    if (delays.empty()) return base::Fail("GIF has no frames");
    count = static_cast<int>(delays.size());
    return base::Ok{};
  }

  base::Status Rewind() {
    stream.reset();
    auto opened = GifStream::Open(bytes, limits);
    if (!opened) return base::Fail(opened.error());
    stream.emplace(std::move(*opened));
    stream->SetCancel(&cancel);
    nextIndex = 0;
    return base::Ok{};
  }

  // Composes the next frame in order into `out`; gives its number.
  base::Result<int> Compose(Image& out) {
    if (!stream || nextIndex >= count) {
      if (auto ok = Rewind(); !ok) return base::Fail(ok.error());
    }
    auto delay = stream->NextInto(out);
    if (delay && delay->has_value()) return nextIndex++;
    if (cancel.load(std::memory_order_relaxed)) return base::Fail("GIF decoding cancelled");
    const std::string why = delay ? std::string("the file ends early") : delay.error();
    if (nextIndex == 0) return base::Fail("GIF has no frame that decodes: " + why);
    warning = fmt::format("GIF frame {0} cannot be decoded: showing the {0} frames before ({1})", nextIndex, why);
    count = nextIndex;
    if (auto ok = Rewind(); !ok) return base::Fail(ok.error());
    delay = stream->NextInto(out);
    if (!delay || !delay->has_value()) return base::Fail("GIF frame 0 no longer decodes");
    return nextIndex++;
  }
};

GifAnimation::GifAnimation(std::vector<uint8_t> bytes, const GifPlayOptions& options)
    : decoder_(std::make_unique<Decoder>()) {
  const bool smallFile = bytes.size() <= options.inlineBytes;
  decoder_->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  Start(smallFile, options);
}

GifAnimation::GifAnimation(const std::filesystem::path& file, size_t maxFileBytes, const GifPlayOptions& options)
    : decoder_(std::make_unique<Decoder>()) {
  decoder_->file = file;
  decoder_->maxFileBytes = maxFileBytes;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // A size that cannot be read is read (and its error met) here.
  Start(ec || size <= options.inlineBytes, options);
}

void GifAnimation::Start(bool smallFile, const GifPlayOptions& options) {
  decoder_->limits = options.limits;
  decoder_->limits.maxTotalBytes = std::numeric_limits<int64_t>::max();  // nothing is kept
  if (smallFile) {
    status_ = decoder_->Scan();
    const bool smallPictures = int64_t{decoder_->width} * decoder_->height <= options.inlinePixels &&
                               decoder_->largestRect <= options.inlinePixels;
    if (!status_ || smallPictures) {
      Run(false);  // on this thread: opens, composes the first frame and returns
      return;
    }
  }
  worker_ = std::thread([this] { Run(true); });
}

GifAnimation::~GifAnimation() {
  decoder_->cancel.store(true, std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void GifAnimation::Run(bool onWorker) {
  if (!decoder_->scanned) status_ = decoder_->Scan();
  if (status_) {
    auto first = decoder_->Compose(next_);
    if (first) {
      nextIndex_ = *first;
      hasNext_ = true;
    } else {
      status_ = base::Fail(first.error());
    }
  }
  if (status_) {
    width_ = decoder_->width;
    height_ = decoder_->height;
    delays_ = decoder_->delays;
    warning_ = std::exchange(decoder_->warning, {});
  }
  ready_.store(true, std::memory_order_release);
  if (!status_ || !onWorker) return;

  // One frame ahead: next_ belongs to this thread while hasNext_ is false.
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stop_ || !hasNext_; });
    if (stop_) return;
    lock.unlock();
    auto index = decoder_->Compose(next_);
    lock.lock();
    if (!decoder_->warning.empty()) warning_ = std::exchange(decoder_->warning, {});
    if (!index) {
      warning_ = "GIF stopped: " + index.error();
      return;  // the frame on display stays
    }
    nextIndex_ = *index;
    hasNext_ = true;
  }
}

const Image* GifAnimation::TakeNext(int* index) {
  if (!Ready() || !status_) return nullptr;
  std::unique_lock lock(mutex_);
  if (hasNext_) {
    std::swap(next_, handed_);
    if (index) *index = nextIndex_;
    hasNext_ = false;
    lock.unlock();
    wake_.notify_all();
    return &handed_;
  }
  if (OnWorker()) return nullptr;
  lock.unlock();
  auto composed = decoder_->Compose(handed_);
  lock.lock();
  if (!decoder_->warning.empty()) warning_ = std::exchange(decoder_->warning, {});
  if (!composed) {
    if (warning_.empty()) warning_ = "GIF stopped: " + composed.error();
    status_ = base::Fail(composed.error());
    return nullptr;
  }
  if (index) *index = *composed;
  return &handed_;
}

std::string GifAnimation::TakeWarning() {
  std::lock_guard lock(mutex_);
  return std::exchange(warning_, {});
}

}  // namespace strata::media
