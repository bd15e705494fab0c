// Decoded YUV pictures drawn through the renderer (the GL shader on Mesa's software GL, and
// the CPU conversion the null backend uses) against swscale's conversion of the same frame,
// for each pixel format, matrix and range the player hands over as planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "base/log.h"
#include "playback/picture_upload.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/render_test_util.h"
#include "video/frame_convert.h"

namespace strata {
namespace {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Luma is noise over most of its span; chroma runs through most of its span one level a
// sample, so how a converter spreads a chroma sample over the pixels it covers stays within
// a level. Far out-of-gamut corners are left out: swscale's own vector code wraps there.
FramePtr MakeFrame(AVPixelFormat format, int w, int h, AVColorSpace space, AVColorRange range) {
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = w;
  frame->height = h;
  frame->colorspace = space;
  frame->color_range = range;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(24 + (seed >> 24) * 208 / 256);
    }
  }
  const bool nv12 = format == AV_PIX_FMT_NV12;
  const int sx = format == AV_PIX_FMT_YUV444P ? 0 : 1;
  const int sy = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || nv12 ? 1 : 0;
  const int cw = (w + (1 << sx) - 1) >> sx, ch = (h + (1 << sy) - 1) >> sy;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      const auto u = static_cast<uint8_t>(std::clamp(32 + x, 32, 224));
      const auto v = static_cast<uint8_t>(std::clamp(224 - x + y, 32, 224));
      if (nv12) {
        frame->data[1][y * frame->linesize[1] + 2 * x] = u;
        frame->data[1][y * frame->linesize[1] + 2 * x + 1] = v;
      } else {
        frame->data[1][y * frame->linesize[1] + x] = u;
        frame->data[2][y * frame->linesize[2] + x] = v;
      }
    }
  }
  return frame;
}

struct MaxDiff {
  int value = 0;
  int x = 0, y = 0;
  int got[4] = {}, want[4] = {};
};

// The worst difference over pixels where swscale clipped no channel (`clipped` false), or
// over those where it clipped one: out of gamut its vector code moves the other channels
// by a level or two more.
MaxDiff Compare(const render::Image& got, const std::vector<uint8_t>& want, bool clipped) {
  MaxDiff worst;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const uint8_t* g = got.Pixel(x, y);
      const uint8_t* r = &want[(static_cast<size_t>(y) * got.width + x) * 4];
      const bool atLimit = std::any_of(r, r + 3, [](uint8_t v) { return v == 0 || v == 255; });
      if (atLimit != clipped) continue;
      for (int c = 0; c < 4; ++c) {
        int d = std::abs(g[c] - r[c]);
        if (d > worst.value) {
          worst = {d, x, y, {g[0], g[1], g[2], g[3]}, {r[0], r[1], r[2], r[3]}};
        }
      }
    }
  }
  return worst;
}

std::string Describe(const MaxDiff& d) {
  auto px = [](const int* p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]) + ")";
  };
  return "at " + std::to_string(d.x) + "," + std::to_string(d.y) + ": " + px(d.got) + " against swscale's " + px(d.want);
}

struct Case {
  const char* name;
  AVPixelFormat format;
  AVColorSpace space;
  AVColorRange range;
  int width, height;
};

class YuvPictureTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    base::Log::Get().SetConsole(false);
    render::GlContextOptions options;
    options.width = 640;
    options.height = 720;
    auto ctx = render::GlContext::Create(options);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    context_ = std::move(*ctx).release();
    // The shader's conversion, also where this GL is a software one.
    auto r = render::GlRenderer::Create({render::VideoColour::Shader});
    ASSERT_TRUE(r.ok()) << r.error();
    renderer_ = std::move(*r).release();
  }
  static void TearDownTestSuite() {
    delete renderer_;
    delete context_;
  }
  static inline render::GlContext* context_ = nullptr;
  static inline render::GlRenderer* renderer_ = nullptr;
};

TEST_P(YuvPictureTest, ShaderAndCpuConversionMatchSwscale) {
  ASSERT_NE(renderer_, nullptr);
  const Case& c = GetParam();
  FramePtr frame = MakeFrame(c.format, c.width, c.height, c.space, c.range);
  ASSERT_TRUE(frame);
  video::Picture picture;
  ASSERT_TRUE(video::DescribePlanes(*frame, picture));

  SwsContext* sws = nullptr;
  std::vector<uint8_t> reference;
  ASSERT_TRUE(video::ConvertToRgba(sws, *frame, reference).ok());
  sws_freeContext(sws);

  render::YuvImage image = playback::YuvImageOf(picture);
  render::Image cpu;
  ASSERT_TRUE(render::YuvToRgba(image, cpu).ok());
  EXPECT_LE(Compare(cpu, reference, false).value, 2) << "CPU " << Describe(Compare(cpu, reference, false));
  EXPECT_LE(Compare(cpu, reference, true).value, 4) << "CPU " << Describe(Compare(cpu, reference, true));

  // A render texture of another size first: the upload must resize it. Drawn at a third of
  // its size, the planes are sampled as they are (the middle pixel of every 3 x 3 shows, so
  // no sample lies on a texel's edge); drawn at full size or read back, they are converted
  // into the texture first.
  render::TextureId texture = renderer_->CreateRenderTexture(8, 8);
  ASSERT_TRUE(texture);
  ASSERT_TRUE(renderer_->UploadYuv(texture, image).ok());
  const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
  for (float scale : {1 / 3.0f, 1.0f}) {
    renderer_->BeginFrame(c.width, c.height, {0, 0, 0, 1});
    render::QuadItem quad = render::QuadItem::Rect(0, 0, w * scale, h * scale);
    quad.texture = texture;
    renderer_->DrawQuad(quad);
    renderer_->EndFrame();
    auto drawn = renderer_->ReadPixels();
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    // Pixel (x, y) of the drawing samples the picture at ((x + 0.5) / scale) rounded down.
    const int step = scale < 1 ? 3 : 1, offset = scale < 1 ? 1 : 0;
    render::Image seen;
    std::vector<uint8_t> want;
    seen.width = static_cast<int>(w * scale);
    seen.height = static_cast<int>(h * scale);
    for (int y = 0; y < seen.height; ++y) {
      for (int x = 0; x < seen.width; ++x) {
        const uint8_t* g = drawn->Pixel(x, y);
        seen.rgba.insert(seen.rgba.end(), g, g + 4);
        const uint8_t* r = &reference[(static_cast<size_t>(y * step + offset) * c.width + x * step + offset) * 4];
        want.insert(want.end(), r, r + 4);
      }
    }
    EXPECT_LE(Compare(seen, want, false).value, 2) << "drawn at " << scale << " " << Describe(Compare(seen, want, false));
    EXPECT_LE(Compare(seen, want, true).value, 4) << "drawn at " << scale << " " << Describe(Compare(seen, want, true));
  }
  auto gpu = renderer_->ReadPixels(texture);
  renderer_->ReleaseTexture(texture);
  ASSERT_TRUE(gpu.ok()) << gpu.error();
  ASSERT_EQ(gpu->width, c.width);
  ASSERT_EQ(gpu->height, c.height);
  render::testing::SavePng(*gpu, std::string("yuv_") + c.name);
  EXPECT_LE(Compare(*gpu, reference, false).value, 2) << "GPU " << Describe(Compare(*gpu, reference, false));
  EXPECT_LE(Compare(*gpu, reference, true).value, 4) << "GPU " << Describe(Compare(*gpu, reference, true));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, YuvPictureTest,
    ::testing::Values(Case{"420_601_limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, 522, 64},
                      Case{"420_709_limited_odd", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 521, 67},
                      Case{"420_709_full", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 522, 64},
                      Case{"420_unspecified_hd", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, 520, 720},
                      Case{"j420_601", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_UNSPECIFIED, 522, 64},
                      Case{"422_601_limited", AV_PIX_FMT_YUV422P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 522, 65},
                      Case{"444_709_limited", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 300, 41},
                      Case{"444_601_full", AV_PIX_FMT_YUV444P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, 300, 41},
                      Case{"nv12_709_limited", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 522, 64},
                      Case{"nv12_601_full_odd", AV_PIX_FMT_NV12, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, 521, 63}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace strata
