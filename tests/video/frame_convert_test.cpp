// Video frames of awkward widths convert to RGBA without writing past the destination: the
// destination ends at a guard page, so a single byte too far faults the test program.
#include "video/frame_convert.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace strata::video {
namespace {

// `bytes` of writable memory followed directly by an inaccessible page.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (bytes + page_ - 1) / page_ * page_;
    total_ = body + page_;
    void* base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_ + body, page_, PROT_NONE);
    data_ = base_ + body - bytes;
  }
  ~GuardedBuffer() {
    if (base_) munmap(base_, total_);
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t page_ = 0, total_ = 0;
};

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A yuv420p frame whose luma rises from left to right, as a decoder hands it out.
std::unique_ptr<AVFrame, FrameDeleter> MakeFrame(int w, int h) {
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  frame->width = w;
  frame->height = h;
  frame->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(16 + x * 219 / w);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (h + 1) / 2; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 128, (w + 1) / 2);
  return frame;
}

TEST(FrameConvertTest, AwkwardWidthsStayInsideTheirBufferAndComeOutTight) {
  struct Size {
    int w, h;
  } sizes[] = {{264, 240}, {266, 240}, {268, 240}, {270, 240}, {300, 200}, {360, 640}, {426, 240},
               {1080, 1920}, {1, 1}, {17, 9}, {1920, 1080}};
  SwsContext* sws = nullptr;
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    auto frame = MakeFrame(w, h);
    ASSERT_TRUE(frame);
    const RgbaLayout layout = RgbaLayoutFor(w, h);
    ASSERT_GE(layout.bytes, static_cast<size_t>(w) * h * 4);
    GuardedBuffer buffer(layout.bytes);
    ASSERT_TRUE(buffer.data());
    auto status = ConvertToRgba(sws, *frame, buffer.data(), layout.bytes);
    ASSERT_TRUE(status) << status.error();
    // Tight rows: the last row's last pixel is where width * height * 4 puts it, bright and
    // opaque; the first pixel of every row is dark.
    const uint8_t* px = buffer.data();
    const size_t last = (static_cast<size_t>(h) * w - 1) * 4;
    if (w > 8) {
      EXPECT_GT(px[last], 180);
    }
    EXPECT_EQ(px[last + 3], 255);
    for (int y = 0; y < h; y += std::max(1, h / 7)) {
      EXPECT_LT(px[static_cast<size_t>(y) * w * 4], 40) << "row " << y;
    }
  }
  sws_freeContext(sws);
}

TEST(FrameConvertTest, ATooSmallBufferIsRefused) {
  auto frame = MakeFrame(426, 240);
  ASSERT_TRUE(frame);
  std::vector<uint8_t> exact(426 * 240 * 4);
  SwsContext* sws = nullptr;
  EXPECT_FALSE(ConvertToRgba(sws, *frame, exact.data(), exact.size()));
  std::vector<uint8_t> grown;
  EXPECT_TRUE(ConvertToRgba(sws, *frame, grown));
  EXPECT_GE(grown.size(), RgbaLayoutFor(426, 240).bytes);
  sws_freeContext(sws);
}

}  // namespace
}  // namespace strata::video
