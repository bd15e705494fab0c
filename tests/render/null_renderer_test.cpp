/*
 * Tests the renderer's bookkeeping without a GL context: ids of textures and materials, uploads
 * and copies, recorded frames and frame readbacks. Textures and materials are created, changed,
 * then released, and a stale id must fail without disturbing live ones. Draw calls count between
 * BeginFrame and EndFrame, and pixels are read back to check what was stored. Pixel checks use
 * tolerance 0, so colours must match exactly.
 */
#include "render/null_renderer.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "render_test_util.h"

namespace strata::render {
namespace {

using testing::Near;
using testing::PixelAt;
using testing::Rgba;

// Builds tightly packed RGBA bytes, four per pixel with no row padding. Channels are narrowed from
// int, so they must lie in 0..255. Widening w first keeps the size product out of int arithmetic.
std::vector<uint8_t> Solid(int w, int h, Rgba c) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<uint8_t>(c.r);
    px[i + 1] = static_cast<uint8_t>(c.g);
    px[i + 2] = static_cast<uint8_t>(c.b);
    px[i + 3] = static_cast<uint8_t>(c.a);
  }
  return px;
}

// The leading :: is needed, since plain testing inside strata::render means the helper namespace
// strata::render::testing.
class NullRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Log::Get().SetConsole(false); }
  NullRenderer renderer;
};

TEST_F(NullRendererTest, TexturesAreReleasedOnceAndStrayReleasesAreCounted) {
  TextureId a = renderer.CreateTexture(4, 2);
  TextureId b = renderer.CreateRenderTexture(8, 8);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_EQ(renderer.GetTextureSize(a), (TextureSize{4, 2}));
  EXPECT_TRUE(renderer.IsRenderTexture(b));
  EXPECT_FALSE(renderer.IsRenderTexture(a));
  // Plain and render textures share one live count.
  EXPECT_EQ(renderer.LiveTextureCount(), 2);

  renderer.ReleaseTexture(a);
  EXPECT_EQ(renderer.LiveTextureCount(), 1);
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 0);
  renderer.ReleaseTexture(a);             // second release
  renderer.ReleaseTexture(TextureId{999});  // never made
  // Releasing the empty id counts as a stray release too, so the three calls bring the ignored
  // count to 3 while b stays live.
  renderer.ReleaseTexture(TextureId{});     // none
  EXPECT_EQ(renderer.LiveTextureCount(), 1);
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 3);
  // A released id reports size 0 x 0 instead of its old 4 x 2.
  EXPECT_EQ(renderer.GetTextureSize(a), (TextureSize{0, 0}));

  // A new texture never takes a released id, so a stale id cannot reach it.
  TextureId c = renderer.CreateTexture(1, 1);
  EXPECT_NE(c, a);
}

TEST_F(NullRendererTest, BadTextureSizesAreRefusedAndLogged) {
  // The sink must exist before the bad calls, or their log lines would be missed.
  base::CaptureSink capture;
  EXPECT_FALSE(renderer.CreateTexture(-1, 4));
  EXPECT_FALSE(renderer.CreateTexture(kMaxTextureSide + 1, 1));
  EXPECT_TRUE(capture.Contains(base::LogLevel::Error, "out of range"));
  TextureId empty = renderer.CreateTexture(0, 0);
  EXPECT_TRUE(empty) << "an empty texture is allowed and sized by its first upload";
  // The two refused textures leave no entry behind; the one counted is the empty texture.
  EXPECT_EQ(renderer.LiveTextureCount(), 1);
}

TEST_F(NullRendererTest, UploadResizesAndReportsBadInput) {
  // Starts at 2 x 2 so that the 3 x 5 upload has to change the size.
  TextureId t = renderer.CreateRenderTexture(2, 2);
  auto px = Solid(3, 5, {10, 20, 30, 40});
  ASSERT_TRUE(renderer.Upload(t, px.data(), 3, 5).ok());
  EXPECT_EQ(renderer.GetTextureSize(t), (TextureSize{3, 5}));
  auto back = renderer.ReadPixels(t);
  ASSERT_TRUE(back.ok());
  // (2, 4) is the last pixel of a 3 x 5 image, so this also shows that the full upload arrived.
  EXPECT_TRUE(Near(PixelAt(*back, 2, 4), {10, 20, 30, 40}, 0));

  // Three separate faults: an unknown id, no pixel data and a negative width.
  EXPECT_FALSE(renderer.Upload(TextureId{77}, px.data(), 3, 5).ok());
  EXPECT_FALSE(renderer.Upload(t, nullptr, 3, 5).ok());
  EXPECT_FALSE(renderer.Upload(t, px.data(), -3, 5).ok());
  EXPECT_EQ(renderer.GetTextureSize(t), (TextureSize{3, 5})) << "a failed upload leaves the texture";
}

TEST_F(NullRendererTest, CopyMakesAnIndependentPossiblyScaledTexture) {
  TextureId src = renderer.CreateTexture(2, 2);
  // Row by row: red, green, then blue, white.
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(renderer.Upload(src, px, 2, 2).ok());
  TextureId same = renderer.CopyTexture(src);
  TextureId big = renderer.CopyTexture(src, 4, 6);
  ASSERT_TRUE(same);
  ASSERT_TRUE(big);
  EXPECT_EQ(renderer.GetTextureSize(big), (TextureSize{4, 6}));
  // The source goes before the copies are read, so a copy that still leaned on its pixels would
  // fail here.
  renderer.ReleaseTexture(src);
  auto copy = renderer.ReadPixels(same);
  ASSERT_TRUE(copy.ok());
  EXPECT_TRUE(Near(PixelAt(*copy, 1, 1), {255, 255, 255, 255}, 0));
  auto scaled = renderer.ReadPixels(big);
  ASSERT_TRUE(scaled.ok());
  // Column 3 of 4 falls in the right half and row 0 in the top half, which is the green source
  // pixel.
  EXPECT_TRUE(Near(PixelAt(*scaled, 3, 0), {0, 255, 0, 255}, 0));
  EXPECT_FALSE(renderer.CopyTexture(src)) << "released source";
  EXPECT_FALSE(renderer.CopyTexture(renderer.CreateTexture(0, 0))) << "empty source";
}

TEST_F(NullRendererTest, MaterialsComeFromNamedShadersAndKeepTheirOwnValues) {
  EXPECT_FALSE(renderer.CreateMaterial("Custom/NoSuchShader").ok());
  EXPECT_EQ(renderer.CreateMaterial("Nope").error(), "Unknown shader: Nope");

  // FindShader turns a resource path into the shader name that CreateMaterial accepts. An unknown
  // path gives an empty optional.
  auto name = FindShader("Shaders/SpiralEffect");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Custom/SpiralEffect");
  EXPECT_FALSE(FindShader("Shaders/Missing").has_value());

  auto a = renderer.CreateMaterial(*name);
  auto b = renderer.CreateMaterial("Custom/SpiralEffect");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(renderer.MaterialShader(*a), ShaderKind::SpiralEffect);
  EXPECT_EQ(renderer.GetFloat(*b, "_SpiralTightness"), 3.7f) << "defaults before any set";
  // Sets the value on a alone. b still reads the default 1.0 below, so two materials of one shader
  // do not share values.
  EXPECT_TRUE(renderer.SetFloat(*a, "_SpiralStrength", 7.5f));
  EXPECT_EQ(renderer.GetFloat(*a, "_SpiralStrength"), 7.5f);
  EXPECT_EQ(renderer.GetFloat(*b, "_SpiralStrength"), 1.0f);

  auto line = renderer.CreateMaterial("Custom/LineGradient");
  ASSERT_TRUE(line.ok());
  EXPECT_TRUE(renderer.SetColor(*line, "_Color1", Color{1, 0, 0.5f, 1}));
  EXPECT_EQ(renderer.GetColor(*line, "_Color1"), (Color{1, 0, 0.5f, 1}));

  renderer.ReleaseMaterial(*a);
  // After release, setters return false and getters return nothing. The live count of 2 is b and
  // line.
  EXPECT_FALSE(renderer.SetFloat(*a, "_SpiralStrength", 1));
  EXPECT_FALSE(renderer.GetFloat(*a, "_SpiralStrength").has_value());
  EXPECT_EQ(renderer.LiveMaterialCount(), 2);
}

TEST_F(NullRendererTest, FramesRecordItemsInSubmissionOrder) {
  EXPECT_FALSE(renderer.ReadPixels().ok()) << "no frame yet";
  renderer.DrawQuad(QuadItem::Rect(0, 0, 1, 1));  // before any frame
  EXPECT_EQ(renderer.DroppedItems(), 1);

  renderer.SetTime(2.5);
  // Time is set before BeginFrame, and the recorded frame carries it as 2.5.
  renderer.BeginFrame(64, 32, Color{0, 0, 1, 0.5f});
  QuadItem first = QuadItem::Rect(0, 0, 10, 10);
  QuadItem second = QuadItem::Rect(5, 5, 10, 10);
  second.color = Color{1, 0, 0, 0.5f};
  LineItem line;
  line.points = {{0, 0, 1}, {1, 0, 1}};
  renderer.DrawQuad(first);
  renderer.DrawLine(line);
  renderer.DrawQuad(second);
  renderer.EndFrame();
  // Dropped like the quad before the frame, which makes two drops. The recorded frame keeps its
  // two quads and one line.
  renderer.DrawQuad(first);  // after the frame ended
  EXPECT_EQ(renderer.DroppedItems(), 2);

  const auto& frame = renderer.LastFrame();
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.time, 2.5);
  ASSERT_EQ(frame.quads.size(), 2u);
  EXPECT_EQ(frame.quads[1].color, second.color);
  // true stands for a quad and false for a line. Walking this list while stepping through quads
  // and lines separately gives back the submission order: first, line, second.
  EXPECT_EQ(frame.order, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(frame.lines.size(), 1u);

  auto pixels = renderer.ReadPixels();
  ASSERT_TRUE(pixels.ok());
  EXPECT_EQ(pixels->width, 64);
  // The bottom right corner lies outside both quads, so it shows the clear colour. Alpha 0.5 is
  // 127.5 of 255 and rounds to 128.
  EXPECT_TRUE(Near(PixelAt(*pixels, 63, 31), {0, 0, 255, 128}, 0));
}

}  // namespace
}  // namespace strata::render

namespace strata::render {
namespace {

TEST(NullRendererReadback, CopiesEachFrameAtOnceAndHandsThemOutInOrder) {
  base::Log::Get().SetConsole(false);
  NullRenderer renderer;
  Image picture;
  EXPECT_FALSE(renderer.BeginFrameReadback());  // nothing drawn yet
  EXPECT_FALSE(renderer.TakeFrameReadback(picture));
  const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (const Color& c : colours) {
    renderer.BeginFrame(6, 4, c);
    renderer.EndFrame();
    // The copy is requested before the next BeginFrame changes the picture. Without a copy at this
    // moment, the three readbacks would not come out in three different colours.
    EXPECT_TRUE(renderer.BeginFrameReadback());
  }
  EXPECT_FALSE(renderer.BeginFrameReadback());  // the bound on copies in flight
  // Three requests are waiting and the fourth was refused, so the limit is three. A refused
  // request must not displace a waiting one.
  EXPECT_EQ(renderer.FrameReadbacksInFlight(), Renderer::kMaxFrameReadbacks);
  const Rgba expected[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (const Rgba& e : expected) {
    // Each take frees one slot and overwrites picture. Oldest first means red, then green, then
    // blue.
    ASSERT_TRUE(renderer.TakeFrameReadback(picture));
    EXPECT_EQ(picture.width, 6);
    EXPECT_TRUE(Near(PixelAt(picture, 3, 2), e, 0));
  }
  // With the queue empty, a take reports false.
  EXPECT_FALSE(renderer.TakeFrameReadback(picture));
}

}  // namespace
}  // namespace strata::render
