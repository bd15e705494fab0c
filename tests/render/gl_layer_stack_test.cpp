// Rendered cases: translucent quads stacked over the same part of the frame are drawn in one
// pass, and the frame is what drawing them one by one gives (within rounding).
#include "render/gl_layer_stack.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/log.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/shader_catalog.h"
#include "render_test_util.h"

namespace strata::render {
namespace {

using testing::SavePng;

constexpr int kSize = 96;

// Stripes and gradients with varying alpha, so a shifted or mis-blended sample shows.
std::vector<uint8_t> Pattern(int w, int h, int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(((x + seed) / 5) % 2 ? 240 : 30);
      p[1] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[2] = static_cast<uint8_t>((y * 255 / (h - 1)) ^ (seed * 40));
      p[3] = static_cast<uint8_t>(128 + ((x + y + seed) % 4) * 40);
    }
  return px;
}

// What one case draws, given its renderer and the three pictures made in it.
using Scene = std::function<void(GlRenderer&, const TextureId*, MaterialId swirl)>;

QuadItem Picture(float x, float y, float w, float h, TextureId t, float alpha) {
  QuadItem q = QuadItem::Rect(x, y, w, h);
  q.texture = t;
  q.color = Color{1, 1, 1, alpha};
  return q;
}

struct Case {
  const char* name;
  Scene draw;
  int stacked;  // quads drawn within stacks
  int drawCalls;
};

class GlLayerStackTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    base::Log::Get().SetConsole(false);
    GlContextOptions options;
    options.width = kSize;
    options.height = kSize;
    auto ctx = GlContext::Create(options);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    context_ = std::move(*ctx).release();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }

  // Draws the case with a renderer made with `stackLayers`, and reads the frame back.
  Image Draw(const Case& c, bool stackLayers, int& stacked, int& drawCalls) {
    GlRendererOptions options;
    options.stackLayers = stackLayers;
    auto made = GlRenderer::Create(options);
    EXPECT_TRUE(made.ok());
    if (!made.ok()) return {};
    GlRenderer& r = **made;
    TextureId pictures[3];
    // Scales at which no pixel centre falls on a texel's edge, where nearest sampling may
    // go either way.
    const int sizes[3][2] = {{kSize, kSize}, {40, 30}, {17, 61}};
    for (int i = 0; i < 3; ++i) {
      pictures[i] = r.CreateTexture(sizes[i][0], sizes[i][1]);
      const auto px = Pattern(sizes[i][0], sizes[i][1], i);
      EXPECT_TRUE(r.Upload(pictures[i], px.data(), sizes[i][0], sizes[i][1]).ok());
    }
    auto shader = FindShader("Shaders/SpiralEffect");
    auto swirl = r.CreateMaterial(*shader);
    EXPECT_TRUE(swirl.ok());
    r.SetFloat(*swirl, "_SpiralStrength", 0.8f);
    r.SetFloat(*swirl, "_TimeScale", 0.25f);
    r.SetTime(1.3);
    r.BeginFrame(kSize, kSize, Color{0.2f, 0.1f, 0.4f, 1});
    c.draw(r, pictures, *swirl);
    r.EndFrame();
    stacked = r.StackedDrawsThisFrame();
    drawCalls = r.DrawCallsThisFrame();
    auto image = r.ReadPixels();
    EXPECT_TRUE(image.ok());
    context_->Swap();
    return image.ok() ? std::move(*image) : Image{};
  }

  static GlContext* context_;
};

GlContext* GlLayerStackTest::context_ = nullptr;

TEST_P(GlLayerStackTest, OnePassLooksLikeDrawingOneByOne) {
  const Case& c = GetParam();
  int stacked = 0, calls = 0, unstacked = 0, referenceCalls = 0;
  const Image one = Draw(c, true, stacked, calls);
  const Image each = Draw(c, false, unstacked, referenceCalls);
  ASSERT_FALSE(one.Empty());
  ASSERT_EQ(one.rgba.size(), each.rgba.size());
  SavePng(one, std::string("stack_") + c.name);
  SavePng(each, std::string("stack_") + c.name + "_one_by_one");
  EXPECT_EQ(stacked, c.stacked);
  EXPECT_EQ(calls, c.drawCalls);
  EXPECT_EQ(unstacked, 0);
  // Drawn one by one, each blend rounds to 8 bits; the stack rounds once.
  int worst = 0, worstAt = 0;
  for (size_t i = 0; i < one.rgba.size(); ++i) {
    const int diff = std::abs(one.rgba[i] - each.rgba[i]);
    if (diff > worst) {
      worst = diff;
      worstAt = static_cast<int>(i / 4);
    }
  }
  EXPECT_LE(worst, 2) << "at " << worstAt % kSize << "," << worstAt / kSize;
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, GlLayerStackTest,
    ::testing::Values(
        Case{"three_full_frame",
             [](GlRenderer& r, const TextureId* t, MaterialId) {
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[0], 0.6f));
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[1], 0.5f));
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[2], 0.7f));
             },
             3, 1},
        // Four at most in one pass; the fifth is drawn on its own.
        Case{"five_layers",
             [](GlRenderer& r, const TextureId* t, MaterialId) {
               for (int i = 0; i < 5; ++i) r.DrawQuad(Picture(0, 0, kSize, kSize, t[i % 3], 0.3f + 0.1f * i));
             },
             4, 2},
        // Pictures fitted with borders, at fractional edges, one mirrored and cropped, and a
        // tinted colour quad without a texture.
        Case{"fitted_mirrored_and_coloured",
             [](GlRenderer& r, const TextureId* t, MaterialId) {
               r.DrawQuad(Picture(0, 10.5f, kSize, 75.25f, t[1], 0.8f));
               QuadItem mirrored = Picture(kSize - 0.5f, 0, -(kSize - 8.f), kSize, t[2], 0.6f);
               mirrored.uv = UvRect{0.1f, 0.2f, 0.9f, 0.7f};
               mirrored.corners[0] = {kSize - 0.5f, 0};
               mirrored.corners[1] = {7.5f, 0};
               mirrored.corners[2] = {7.5f, kSize};
               mirrored.corners[3] = {kSize - 0.5f, kSize};
               r.DrawQuad(mirrored);
               QuadItem tint = QuadItem::Rect(3.3f, 0, kSize - 6.f, kSize);
               tint.color = Color{1, 0.5f, 0, 0.4f};
               r.DrawQuad(tint);
             },
             3, 1},
        Case{"swirl_in_the_middle",
             [](GlRenderer& r, const TextureId* t, MaterialId swirl) {
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[1], 0.7f));
               QuadItem swirled = Picture(0, 0, kSize, kSize, t[0], 0.9f);
               swirled.material = swirl;
               r.DrawQuad(swirled);
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[2], 0.5f));
             },
             3, 1},
        // A quad over less than half of what the stack would cover ends it; an opaque one is
        // never part of one.
        Case{"small_and_opaque_quads_stay_apart",
             [](GlRenderer& r, const TextureId* t, MaterialId) {
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[0], 0.6f));
               r.DrawQuad(Picture(10, 10, 30, 30, t[1], 0.6f));
               QuadItem solid = QuadItem::Rect(50, 50, 40, 40);
               solid.color = Color{0, 1, 0, 1};
               r.DrawQuad(solid);
               r.DrawQuad(Picture(0, 0, kSize, kSize, t[2], 0.5f));
             },
             0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace strata::render
