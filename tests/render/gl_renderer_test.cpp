// Rendered cases: run under xvfb-run on Mesa's software GL. Each case saves what it drew.
#include "render/gl_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/log.h"
#include "render/gl_context.h"
#include "render/label_cache.h"
#include "render/text_rasterizer.h"
#include "render_test_util.h"

namespace strata::render {
namespace {

using testing::Near;
using testing::PixelAt;
using testing::Rgba;
using testing::SavePng;

// Side of the context's surface. Each frame drawn here is at most this wide and this high; a case
// with a larger frame needs this raised.
constexpr int kWindow = 256;
const Color kBlue{0, 0, 1, 1};
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};

// The cases share one context and one renderer, so whatever a test sets on the renderer (camera,
// time, live materials) is still there for the next one. Textures are accounted for per test:
// those listed in made_ are released in TearDown, which then expects the live count to be back
// where SetUp found it. Materials are not tracked, so a test that creates one releases it itself.
class GlRendererTest : public ::testing::Test {
 protected:
  // The renderer needs a current GL context, so the context is made first. A failed ASSERT returns
  // from here with renderer_ still null, which SetUp then reports for each test.
  static void SetUpTestSuite() {
    base::Log::Get().SetConsole(false);
    GlContextOptions options;
    options.width = kWindow;
    options.height = kWindow;
    auto ctx = GlContext::Create(options);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    // The suite owns the raw pointer from here on and deletes it in TearDownTestSuite.
    context_ = std::move(*ctx).release();
    auto r = GlRenderer::Create();
    ASSERT_TRUE(r.ok()) << r.error();
    renderer_ = std::move(*r).release();
  }
  static void TearDownTestSuite() {
    // The reverse of the order of creation: GL objects can only be deleted while their context
    // still exists.
    delete renderer_;
    delete context_;
    renderer_ = nullptr;
    context_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(renderer_, nullptr);
    // A starting count rather than an expected zero, so textures alive before the test are not
    // taken for leaks.
    liveAtStart_ = renderer_->LiveTextureCount();
  }
  void TearDown() override {
    // The test body's locals are already destroyed here, so textures held by something like a
    // local LabelCache must be gone by now too. An id may stand in made_ only if the test does not
    // release it itself.
    for (TextureId t : made_) renderer_->ReleaseTexture(t);
    EXPECT_EQ(renderer_->LiveTextureCount(), liveAtStart_);
  }

  // Only the data pointer goes to Upload, so rgba must hold w * h * 4 bytes. The id goes into
  // made_, and the caller must not release it.
  TextureId MakeTexture(int w, int h, const std::vector<uint8_t>& rgba, bool renderTexture = false) {
    TextureId t = renderTexture ? renderer_->CreateRenderTexture(w, h) : renderer_->CreateTexture(w, h);
    EXPECT_TRUE(t);
    EXPECT_TRUE(renderer_->Upload(t, rgba.data(), w, h).ok());
    made_.push_back(t);
    return t;
  }

  // Ends the frame, reads it and saves it under `name`.
  Image Finish(const std::string& name) {
    // The order matters: queued quads are drawn by EndFrame, and the pixels are read before Swap
    // because a back buffer's content is undefined after a swap. If the read fails, the result is
    // an empty Image, which callers check with Empty() before probing pixels.
    renderer_->EndFrame();
    auto image = renderer_->ReadPixels();
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error());
    if (!image.ok()) return {};
    SavePng(*image, name);
    context_->Swap();
    return std::move(*image);
  }

  static GlContext* context_;
  static GlRenderer* renderer_;
  std::vector<TextureId> made_;
  int liveAtStart_ = 0;
};

GlContext* GlRendererTest::context_ = nullptr;
GlRenderer* GlRendererTest::renderer_ = nullptr;

QuadItem Colored(float x, float y, float w, float h, Color c) {
  QuadItem q = QuadItem::Rect(x, y, w, h);
  q.color = c;
  return q;
}

// 2x2: red, green / blue, white (top row first).
std::vector<uint8_t> FourColours() {
  return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

// A picture with detail everywhere, so a distortion shows: diagonal stripes and a gradient.
std::vector<uint8_t> Pattern(int size) {
  // Dividing by size - 1 makes the gradients reach 255 in the last column and row (for size 128, x
  // = 127 gives 127 * 255 / 127 = 255), so size must be at least 2. Alpha is 255 throughout, so
  // blending cannot alter the picture.
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
      bool stripe = ((x + y) / 8) % 2 == 0;
      p[0] = stripe ? 255 : 20;
      p[1] = static_cast<uint8_t>(x * 255 / (size - 1));
      p[2] = static_cast<uint8_t>(y * 255 / (size - 1));
      p[3] = 255;
    }
  return px;
}

// The quads overlap from 20 to 40 on both axes, so (30, 30) tells the order, while (50, 50) lies
// in the green one alone. Green ends at 60, which leaves (62, 2) to the background. Opaque 0 and 1
// channels convert exactly, hence the tolerance of 0.
TEST_F(GlRendererTest, LaterQuadsCoverEarlierOnes) {
  renderer_->BeginFrame(64, 64, kBlue);
  renderer_->DrawQuad(Colored(0, 0, 40, 40, kRed));
  renderer_->DrawQuad(Colored(20, 20, 40, 40, kGreen));
  Image image = Finish("draw_order");
  ASSERT_FALSE(image.Empty());
  EXPECT_TRUE(Near(PixelAt(image, 10, 10), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(image, 30, 30), {0, 255, 0, 255}, 0)) << "overlap shows the later quad";
  EXPECT_TRUE(Near(PixelAt(image, 50, 50), {0, 255, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(image, 62, 2), {0, 0, 255, 255}, 0));
}

// A green frame-filling quad, a red square on it, then the case's quad on top: what the top
// quad wholly hides is left out, an opaque quad is drawn without blending, and the picture is
// exactly what drawing everything would give.
TEST_F(GlRendererTest, OpaqueQuadsHideWhatLiesUnderThemAndDrawWithoutBlending) {
  TextureId four = MakeTexture(2, 2, FourColours());
  // A single texel with alpha 128: its quad has an opaque colour, yet must count as blended
  // because of the texture.
  std::vector<uint8_t> halfWhite = {255, 255, 255, 128};
  TextureId half = MakeTexture(1, 1, halfWhite);
  auto shader = FindShader("Shaders/SpiralEffect");
  ASSERT_TRUE(shader.has_value());
  auto spiral = renderer_->CreateMaterial(*shader);
  ASSERT_TRUE(spiral.ok());
  renderer_->SetFloat(*spiral, "_SpiralStrength", 0.0f);  // draws its texture unchanged
  const Rgba green{0, 255, 0, 255}, red{255, 0, 0, 255}, white{255, 255, 255, 255};
  struct Probe {
    int x, y;
    Rgba want;
  };
  struct Case {
    const char* name;
    QuadItem top;
    int hidden, blended;
    std::vector<Probe> probes;
  };
  auto withTexture = [](QuadItem q, TextureId t) {
    q.texture = t;
    return q;
  };
  // Its texture is opaque and the material leaves it unchanged, but a quad with a material is
  // still expected to be blended and to hide nothing.
  QuadItem spiralTop = withTexture(Colored(0, 0, 64, 64, Color{1, 1, 1, 1}), four);
  spiralTop.material = *spiral;
  // The rectangle given here is only a placeholder, as all four corners are replaced below. The
  // diamond is centred on (32, 32) and reaches 52 pixels along each axis. At (1, 1) the distances
  // add up to 31 + 31 = 62, more than 52, so the red square shows there. A test by bounding box
  // alone would wrongly hide it.
  QuadItem tilted = Colored(-40, 32, 1, 1, Color{1, 1, 1, 1});
  tilted.corners[0] = {32, -20};
  tilted.corners[1] = {84, 32};
  tilted.corners[2] = {32, 84};
  tilted.corners[3] = {-20, 32};  // a diamond whose bounds hold the frame, not its corners
  // The hidden count covers all three quads, the top one included: outside the frame, it is the
  // top quad itself that is left out. White of 40 x 40 covers the red square exactly and hides it,
  // whereas white 32 wide leaves red columns 32 to 39 visible and hides nothing. Half-opaque white
  // over red gives 255, 128, 128.
  const Case cases[] = {
      {"white over all", Colored(-5, -5, 80, 80, Color{1, 1, 1, 1}), 2, 0, {{2, 2, white}, {61, 61, white}}},
      {"opaque picture over all", withTexture(Colored(0, 0, 64, 64, Color{1, 1, 1, 1}), four), 2, 0,
       {{10, 10, red}, {50, 10, green}, {10, 50, {0, 0, 255, 255}}, {50, 50, white}}},
      {"white over the red square only", Colored(0, 0, 40, 40, Color{1, 1, 1, 1}), 1, 0,
       {{10, 10, white}, {50, 50, green}}},
      {"white over half", Colored(0, 0, 32, 64, Color{1, 1, 1, 1}), 0, 0,
       {{10, 10, white}, {36, 10, red}, {50, 50, green}}},
      {"half opaque colour", Colored(0, 0, 64, 64, Color{1, 1, 1, 0.5f}), 0, 1, {{10, 10, {255, 128, 128, 255}}}},
      {"half transparent picture", withTexture(Colored(0, 0, 64, 64, Color{1, 1, 1, 1}), half), 0, 1,
       {{50, 50, {128, 255, 128, 255}}}},
      {"through a material", spiralTop, 0, 1, {{10, 10, red}, {50, 50, white}}},
      {"tilted", tilted, 0, 0, {{1, 1, red}, {32, 32, white}}},
      {"outside the frame", Colored(70, 0, 10, 10, Color{1, 1, 1, 1}), 1, 0, {{10, 10, red}, {50, 50, green}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer_->BeginFrame(64, 64, kBlue);
    renderer_->DrawQuad(Colored(0, 0, 64, 64, kGreen));
    renderer_->DrawQuad(Colored(0, 0, 40, 40, kRed));
    renderer_->DrawQuad(c.top);
    Image image = Finish(std::string("hidden_") + c.name);
    ASSERT_FALSE(image.Empty());
    // Quads are only drawn when the frame ends, so the counters are read after Finish.
    EXPECT_EQ(renderer_->HiddenDrawsThisFrame(), c.hidden);
    // Each quad that is not hidden costs one draw call: with white over all, 3 - 2 leaves a single
    // call.
    EXPECT_EQ(renderer_->DrawCallsThisFrame(), 3 - c.hidden);
    EXPECT_EQ(renderer_->BlendedDrawsThisFrame(), c.blended);
    // An opaque quad over the whole frame makes the clear needless. In the rows where green itself
    // is hidden, the top quad covers the frame in its place.
    EXPECT_FALSE(renderer_->ClearedThisFrame()) << "the green quad covers the frame";
    for (const Probe& p : c.probes) EXPECT_TRUE(Near(PixelAt(image, p.x, p.y), p.want, 1)) << p.x << "," << p.y;
  }
  renderer_->ReleaseMaterial(*spiral);

  // Without a quad over the whole frame the background is cleared as before.
  renderer_->BeginFrame(64, 64, kBlue);
  // One column short of the frame: column 63 can only turn blue through a clear, and column 62 is
  // the last green one.
  renderer_->DrawQuad(Colored(0, 0, 63, 64, kGreen));
  Image partly = Finish("hidden_none_over_all");
  ASSERT_FALSE(partly.Empty());
  EXPECT_TRUE(renderer_->ClearedThisFrame());
  EXPECT_TRUE(Near(PixelAt(partly, 63, 10), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(partly, 62, 10), {0, 255, 0, 255}, 0));
}

// Draws wait for the frame's end, yet each shows the texture and material as they were when it
// was submitted.
TEST_F(GlRendererTest, ChangesDuringAFrameLeaveEarlierDrawsAsTheyWere) {
  std::vector<uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
  TextureId changing = MakeTexture(1, 1, red);
  // Not made through MakeTexture, because the test releases it in mid-frame and TearDown would
  // release it a second time.
  TextureId released = renderer_->CreateTexture(1, 1);
  ASSERT_TRUE(renderer_->Upload(released, green.data(), 1, 1).ok());

  renderer_->BeginFrame(64, 16, kBlue);
  renderer_->DrawQuad([&] { QuadItem q = Colored(0, 0, 16, 16, Color{1, 1, 1, 1}); q.texture = changing; return q; }());
  // The first quad is still queued and must keep the red texel, while the next quad, with the same
  // texture id, must show green.
  ASSERT_TRUE(renderer_->Upload(changing, green.data(), 1, 1).ok());
  renderer_->DrawQuad([&] { QuadItem q = Colored(16, 0, 16, 16, Color{1, 1, 1, 1}); q.texture = changing; return q; }());
  renderer_->DrawQuad([&] { QuadItem q = Colored(32, 0, 16, 16, Color{1, 1, 1, 1}); q.texture = released; return q; }());
  // The quad queued just before still needs these pixels at the frame's end. The texture must
  // nevertheless be gone by TearDown, where the live count is compared.
  renderer_->ReleaseTexture(released);
  Image image = Finish("changes_during_frame");
  ASSERT_FALSE(image.Empty());
  EXPECT_TRUE(Near(PixelAt(image, 8, 8), {255, 0, 0, 255}, 0)) << "drawn before the upload";
  EXPECT_TRUE(Near(PixelAt(image, 24, 8), {0, 255, 0, 255}, 0)) << "drawn after it";
  EXPECT_TRUE(Near(PixelAt(image, 40, 8), {0, 255, 0, 255}, 0)) << "released after it was drawn";
  EXPECT_TRUE(Near(PixelAt(image, 56, 8), {0, 0, 255, 255}, 0));
}

// On software GL a video picture is turned into colour before its upload when the previous
// one was drawn over at least half of its size; the first, one drawn smaller, or one not drawn
// at all keeps its planes for the shader. Either way the same colour shows.
TEST_F(GlRendererTest, SoftwareGlConvertsVideoPicturesDrawnLargeBeforeUpload) {
  // The counts below hold only for software drawing, so on a GPU the test is skipped rather than
  // failed.
  if (!renderer_->SoftwareRasterizer()) GTEST_SKIP() << "a GPU draws here";
  constexpr int kSide = 64;
  // BT.601, limited range: pure green.
  std::vector<uint8_t> luma(kSide * kSide, 145), cb(kSide * kSide / 4, 54), cr(kSide * kSide / 4, 34);
  // The chroma planes are half as wide and half as high as the luma plane. The image holds
  // pointers into the three vectors, which stay alive and unchanged, so each upload below carries
  // the same picture.
  YuvImage image;
  image.width = image.height = kSide;
  image.planes[0] = {luma.data(), kSide, kSide, kSide};
  image.planes[1] = {cb.data(), kSide / 2, kSide / 2, kSide / 2};
  image.planes[2] = {cr.data(), kSide / 2, kSide / 2, kSide / 2};
  // It starts without a size and has to get one from UploadYuv, since a quad with an empty texture
  // draws nothing.
  const TextureId video = renderer_->CreateRenderTexture(0, 0);
  made_.push_back(video);
  // The counter runs on over the shared renderer's life, so only differences are compared.
  int converted = renderer_->CpuConvertedPictures();
  ASSERT_TRUE(renderer_->UploadYuv(video, image).ok());
  EXPECT_EQ(renderer_->CpuConvertedPictures(), converted) << "a first picture has no drawing to go by";

  // convertsNext speaks of the upload that follows the drawing, not of the picture being drawn.
  struct Step {
    float drawnSide;  // 0: not drawn
    bool convertsNext;
  };
  // Half is measured by area, not by side: 0.71 of the side is 0.504 of the area and converts,
  // while 0.5 of the side is only 0.25 and does not. The undrawn step follows a large one, so it
  // shows that an earlier large drawing does not carry over.
  const Step steps[] = {{kSide / 4.0f, false}, {kSide, true},  {0, false},
                        {kSide * 0.75f, true},  {kSide / 2.0f, false}, {kSide * 0.71f, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.drawnSide);
    renderer_->BeginFrame(kSide, kSide, kBlue);
    if (step.drawnSide > 0) {
      QuadItem quad = QuadItem::Rect(0, 0, step.drawnSide, step.drawnSide);
      quad.texture = video;
      renderer_->DrawQuad(quad);
    }
    Image frame = Finish("video_colour_on_cpu");
    // The planes work out to about 0, 255, 1 in BT.601, and the tolerance takes up rounding
    // differences between shader and CPU. Both paths are probed: the fifth step draws the picture
    // converted after the fourth, and the other drawn steps use the planes.
    if (step.drawnSide > 0) EXPECT_TRUE(Near(PixelAt(frame, 1, 1), {0, 255, 1, 255}, 2));
    converted = renderer_->CpuConvertedPictures();
    ASSERT_TRUE(renderer_->UploadYuv(video, image).ok());
    EXPECT_EQ(renderer_->CpuConvertedPictures() - converted, step.convertsNext ? 1 : 0);
  }
}

TEST_F(GlRendererTest, HalfOpaqueRedOverBlueMixes) {
  // Colour alpha, texture alpha, and both: straight alpha multiplies them.
  std::vector<uint8_t> halfRed = {255, 0, 0, 128};
  std::vector<uint8_t> solidRed = {255, 0, 0, 255};
  TextureId halfTex = MakeTexture(1, 1, halfRed);
  TextureId solidTex = MakeTexture(1, 1, solidRed);
  struct Case {
    const char* name;
    TextureId texture;
    float colorAlpha;
    Rgba expected;
  } cases[] = {
      {"colour alpha", TextureId{}, 0.5f, {128, 0, 127, 255}},
      {"texture alpha", halfTex, 1.0f, {128, 0, 127, 255}},
      {"solid texture, colour alpha", solidTex, 0.5f, {128, 0, 127, 255}},
      {"both halves", halfTex, 0.5f, {64, 0, 191, 255}},
  };
  // Alpha 128 / 255 is about 0.5, giving red 128 and blue 127. With both halves it is about 0.25,
  // giving red 64 and blue 191. The result stays opaque because the background is. The four
  // squares lie side by side, so no case blends with another.
  renderer_->BeginFrame(64, 16, kBlue);
  for (int i = 0; i < 4; ++i) {
    QuadItem q = Colored(i * 16.0f, 0, 16, 16, Color{1, 0, 0, cases[i].colorAlpha});
    q.texture = cases[i].texture;
    renderer_->DrawQuad(q);
  }
  Image image = Finish("opacity_blend");
  ASSERT_FALSE(image.Empty());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(PixelAt(image, i * 16 + 8, 8), cases[i].expected, 2)) << cases[i].name;
}

TEST_F(GlRendererTest, RotatedQuadKeepsItsCornersAndPictureOrientation) {
  TextureId tex = MakeTexture(2, 2, FourColours());
  // A 56 x 56 square turned 45 degrees about (64, 64): its top-left corner points up.
  QuadItem q;
  // Corners run clockwise from the picture's top left, each 40 pixels from the centre. The order
  // ties each corner to its part of the texture, so swapping two would turn, mirror or fold the
  // picture.
  q.corners[0] = {64, 24};   // top-left of the picture
  q.corners[1] = {104, 64};  // top-right
  q.corners[2] = {64, 104};  // bottom-right
  q.corners[3] = {24, 64};   // bottom-left
  q.texture = tex;
  renderer_->BeginFrame(128, 128, Color{0, 0, 0, 1});
  renderer_->DrawQuad(q);
  // Zero-area and empty-texture quads draw nothing.
  renderer_->DrawQuad(Colored(0, 0, 0, 50, kGreen));
  QuadItem flat;
  // The corners coincide in pairs, which leaves a diagonal line without area, although the
  // bounding box is 100 x 100.
  flat.corners[0] = flat.corners[1] = {0, 0};
  flat.corners[2] = flat.corners[3] = {100, 100};
  renderer_->DrawQuad(flat);
  // Green, so it would be seen if an empty texture were treated like no texture and the plain
  // colour drawn.
  QuadItem emptyTex = Colored(0, 0, 20, 20, kGreen);
  TextureId empty = renderer_->CreateTexture(0, 0);
  made_.push_back(empty);
  emptyTex.texture = empty;
  renderer_->DrawQuad(emptyTex);
  Image image = Finish("rotated_quad");
  ASSERT_FALSE(image.Empty());
  // The diamond holds points whose distances from (64, 64) add up to at most 40: (30, 30) gives 34
  // + 34 = 68 and must stay black. That point and (98, 98) also lie on the flat quad's diagonal,
  // and (5, 5) lies both there and in the empty-texture square.
  struct Probe {
    int x, y;
    Rgba expected;
  } probes[] = {
      {64, 28, {255, 0, 0, 255}},    // near the top-left corner: red texel
      {100, 64, {0, 255, 0, 255}},   // near top-right: green
      {28, 64, {0, 0, 255, 255}},    // near bottom-left: blue
      {64, 100, {255, 255, 255, 255}},  // near bottom-right: white
      {30, 30, {0, 0, 0, 255}},      // outside the diamond, inside its bounding box
      {98, 98, {0, 0, 0, 255}},
      {64, 21, {0, 0, 0, 255}},      // just beyond the top corner
      {5, 5, {0, 0, 0, 255}},        // where the skipped quads would have been
      {50, 50, {255, 0, 0, 255}},
  };
  for (const auto& p : probes) EXPECT_TRUE(Near(PixelAt(image, p.x, p.y), p.expected, 0)) << p.x << "," << p.y;
}

TEST_F(GlRendererTest, StretchedTextureIsSampledNearest) {
  TextureId tex = MakeTexture(2, 2, FourColours());
  QuadItem q = QuadItem::Rect(0, 0, 64, 64);
  q.texture = tex;
  renderer_->BeginFrame(64, 64, Color{0, 0, 0, 1});
  renderer_->DrawQuad(q);
  Image image = Finish("nearest_sampling");
  ASSERT_FALSE(image.Empty());
  // Each texel covers 32 pixels, so the seam runs between 31 and 32. The centre of pixel 31 falls
  // at 31.5 / 32 = 0.98, in the first texel, and that of pixel 32 at 1.02, in the second. Linear
  // filtering would mix colours beside the seam and fail the exact match.
  struct Probe {
    int x, y;
    Rgba expected;
  } probes[] = {
      {0, 0, {255, 0, 0, 255}},   {31, 31, {255, 0, 0, 255}},     {32, 31, {0, 255, 0, 255}},
      {63, 0, {0, 255, 0, 255}},  {31, 32, {0, 0, 255, 255}},     {0, 63, {0, 0, 255, 255}},
      {32, 32, {255, 255, 255, 255}}, {63, 63, {255, 255, 255, 255}},
  };
  for (const auto& p : probes) EXPECT_TRUE(Near(PixelAt(image, p.x, p.y), p.expected, 0)) << p.x << "," << p.y;
}

TEST_F(GlRendererTest, OutlinedLabelShowsOutlineAroundFill) {
  auto rasterizer = TextRasterizer::Create();
  ASSERT_TRUE(rasterizer.ok()) << rasterizer.error();
  // Declared after the rasterizer it refers to, so it is destroyed first.
  LabelCache cache(*renderer_, **rasterizer);
  TextStyle style;
  style.fontSize = 48;
  style.fill = {1, 1, 1, 1};
  style.outline = {1, 0, 0, 1};
  style.outlineWidth = 3;
  auto label = cache.Get(7, "Strata", style);
  ASSERT_TRUE(label.ok()) << label.error();
  renderer_->BeginFrame(kWindow, 96, Color{0, 0, 0.4f, 1});
  // Drawn at the label's own size and on whole pixels, so one texel falls on one pixel and the
  // colours can be looked up directly.
  QuadItem q = QuadItem::Rect(8, 8, static_cast<float>(label->width), static_cast<float>(label->height));
  q.texture = label->texture;
  renderer_->DrawQuad(q);
  Image image = Finish("outlined_label");
  ASSERT_FALSE(image.Empty());
  int rowsWithFill = 0, rowsWithOutlineBeforeFill = 0;
  for (int y = 8; y < 8 + label->height; ++y) {
    for (int x = 8; x < 8 + label->width; ++x) {
      // Finds the row's first pixel of nearly pure fill. Anti-aliased edge pixels and the dark
      // blue background fail the match, and rows without fill are not counted.
      if (!Near(PixelAt(image, x, y), {255, 255, 255, 255}, 10)) continue;
      ++rowsWithFill;
      // Within the outline band plus the anti-aliased run of a shallow glyph edge.
      for (int dx = 1; dx <= 12; ++dx) {
        if (Near(PixelAt(image, x - dx, y), {255, 0, 0, 255}, 10)) {
          ++rowsWithOutlineBeforeFill;
          break;
        }
      }
      break;
    }
  }
  // Without this, a blank label would pass the next check with 0 equal to 0.
  EXPECT_GT(rowsWithFill, 20);
  EXPECT_EQ(rowsWithOutlineBeforeFill, rowsWithFill) << "every row's first fill pixel has outline to its left";
  EXPECT_EQ(cache.RasterizeCount(), 1);
}

TEST_F(GlRendererTest, LineBlendsFromColor1ToColor2) {
  auto material = renderer_->CreateMaterial(kLineShaderName);
  ASSERT_TRUE(material.ok());
  renderer_->SetColor(*material, "_Color1", kRed);
  renderer_->SetColor(*material, "_Color2", kBlue);
  Camera camera;
  camera.verticalFovDegrees = 90;  // 100 px per unit at depth 1 on a 200 px tall frame
  // The camera stays set on the shared renderer after this test. The other tests draw only quads,
  // whose corners are in pixels.
  renderer_->SetCamera(camera);
  LineItem line;
  line.points = {{-0.8f, 0, 1}, {0, 0.2f, 1}, {0.8f, 0, 1}};
  // At 100 pixels per unit the line is 10 pixels wide at its start and 30 at its end, so 5 and 15
  // to each side. That is why a probe 8 pixels below the axis finds background near the start and
  // line near the end.
  line.startWidth = 0.1f;
  line.endWidth = 0.3f;
  line.material = *material;
  renderer_->BeginFrame(200, 200, Color{0, 0, 0, 1});
  renderer_->DrawLine(line);
  LineItem plain;  // no material: its own colour
  plain.points = {{-0.8f, -0.5f, 1}, {0.8f, -0.5f, 1}};
  plain.color = kGreen;
  renderer_->DrawLine(plain);
  Image image = Finish("line_two_colours");
  ASSERT_FALSE(image.Empty());
  // Start at (20, 100), end at (180, 100); the middle point lifts the line to y = 80.
  EXPECT_TRUE(Near(PixelAt(image, 22, 100), {255, 0, 0, 255}, 12));
  EXPECT_TRUE(Near(PixelAt(image, 178, 100), {0, 0, 255, 255}, 12));
  EXPECT_TRUE(Near(PixelAt(image, 100, 81), {128, 0, 127, 255}, 12)) << "half way along, half of each";
  // 156 of 160 pixels along, about 2.5 percent of red is left, some 6 of 255, well within the
  // tolerance of the expected 8.
  EXPECT_TRUE(Near(PixelAt(image, 176, 108), {8, 0, 247, 255}, 12)) << "the end is wider than the start";
  EXPECT_TRUE(Near(PixelAt(image, 22, 108), {0, 0, 0, 255}, 0)) << "the start is narrow";
  EXPECT_TRUE(Near(PixelAt(image, 100, 150), {0, 255, 0, 255}, 0));
  renderer_->ReleaseMaterial(*material);
}

TEST_F(GlRendererTest, SpiralMovesPixelsOverTimeAndStrengthZeroChangesNothing) {
  constexpr int kSize = 128;
  TextureId tex = MakeTexture(kSize, kSize, Pattern(kSize));
  auto name = FindShader("Shaders/SpiralEffect");
  ASSERT_TRUE(name.has_value());
  auto spiral = renderer_->CreateMaterial(*name);
  ASSERT_TRUE(spiral.ok());
  renderer_->SetFloat(*spiral, "_SpiralStrength", 2.0f);
  renderer_->SetFloat(*spiral, "_SpiralTightness", 3.7f);
  renderer_->SetFloat(*spiral, "_TimeScale", 0.5f);

  // Draws the same full-frame quad each time, so two results can differ only through the material,
  // its values and the time. Time is set before the frame begins.
  auto draw = [&](MaterialId material, double time, const std::string& png) {
    renderer_->SetTime(time);
    renderer_->BeginFrame(kSize, kSize, Color{0, 0, 0, 1});
    QuadItem q = QuadItem::Rect(0, 0, kSize, kSize);
    q.texture = tex;
    q.material = material;
    renderer_->DrawQuad(q);
    return Finish(png);
  };
  // Counts differing channel values, not pixels, out of 128 * 128 * 4 = 65536. It indexes b by the
  // size of a, so both images must have the same size.
  auto countDiff = [](const Image& a, const Image& b) {
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) n += a.rgba[i] != b.rgba[i];
    return n;
  };

  // The reference: an empty material id draws the texture as it is.
  Image plain = draw(MaterialId{}, 0, "spiral_plain");
  Image t0 = draw(*spiral, 0.0, "spiral_t0");
  Image t1 = draw(*spiral, 0.5, "spiral_t05");
  ASSERT_EQ(plain.rgba.size(), t0.rgba.size());
  EXPECT_GT(countDiff(plain, t0), 1000) << "the swirl distorts the picture";
  EXPECT_GT(countDiff(t0, t1), 1000) << "and moves with time";
  EXPECT_TRUE(Near(PixelAt(t1, 2, 2), PixelAt(plain, 2, 2), 0)) << "corners lie outside the swirl";

  renderer_->SetFloat(*spiral, "_SpiralStrength", 0.0f);
  // Uses the time of the second swirl, 0.5, so strength zero has to cancel the movement as well as
  // the distortion, to the last bit.
  Image still = draw(*spiral, 0.5, "spiral_strength0");
  EXPECT_EQ(countDiff(plain, still), 0);
  renderer_->ReleaseMaterial(*spiral);
}

TEST_F(GlRendererTest, ReadPixelsGivesTheTopRowFirst) {
  // The frame: a red band along the top.
  renderer_->BeginFrame(32, 16, Color{0, 0, 0, 1});
  // GL itself reads rows from the bottom up, so a band along one edge only tells whether the
  // result was turned the right way.
  renderer_->DrawQuad(Colored(0, 0, 32, 4, kRed));
  Image frame = Finish("readback_frame");
  ASSERT_FALSE(frame.Empty());
  EXPECT_TRUE(Near(PixelAt(frame, 16, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(frame, 16, 15), {0, 0, 0, 255}, 0));

  // A render texture fed like a video frame, read back, copied scaled, and drawn.
  std::vector<uint8_t> px(8 * 4 * 4, 0);
  // Rows are 8 pixels of 4 bytes, so the bottom row starts at pixel 3 * 8 = 24. The two rows
  // between stay transparent black.
  for (int x = 0; x < 8; ++x) {
    px[x * 4 + 0] = 255;                       // top row red
    px[(3 * 8 + x) * 4 + 1] = 255;             // bottom row green
    px[x * 4 + 3] = px[(3 * 8 + x) * 4 + 3] = 255;
  }
  TextureId target = MakeTexture(8, 4, px, true);
  EXPECT_TRUE(renderer_->IsRenderTexture(target));
  // Reads the texture itself rather than the frame, and must give the same row order.
  auto back = renderer_->ReadPixels(target);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(Near(PixelAt(*back, 3, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(*back, 3, 3), {0, 255, 0, 255}, 0));

  // Twice the size, so each source row fills two rows. Rows 0 and 7 are probed because they lie at
  // the outer edge, where even a smoothing copy would leave the colours unmixed. The caller owns
  // the copy, hence its place in made_.
  TextureId copy = renderer_->CopyTexture(target, 16, 8);
  ASSERT_TRUE(copy);
  made_.push_back(copy);
  EXPECT_EQ(renderer_->GetTextureSize(copy), (TextureSize{16, 8}));
  auto copied = renderer_->ReadPixels(copy);
  ASSERT_TRUE(copied.ok());
  EXPECT_TRUE(Near(PixelAt(*copied, 8, 0), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(*copied, 8, 7), {0, 255, 0, 255}, 0));

  renderer_->BeginFrame(32, 16, Color{0, 0, 0, 1});
  // Scaled by four: y = 1 falls in the red top row and y = 14 in the green bottom row, so a render
  // texture must not come out upside down when drawn either.
  QuadItem q = QuadItem::Rect(0, 0, 32, 16);
  q.texture = target;
  renderer_->DrawQuad(q);
  Image drawn = Finish("readback_render_texture");
  ASSERT_FALSE(drawn.Empty());
  EXPECT_TRUE(Near(PixelAt(drawn, 16, 1), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(drawn, 16, 14), {0, 255, 0, 255}, 0));
}

TEST_F(GlRendererTest, FrameReadbacksComeBackInOrderTopRowFirstWithoutBlocking) {
  // Three frames, each a different colour with a white band along its top, begun before the
  // swap as the recorder does; a fourth cannot start while three are in flight.
  const Color colours[] = {kRed, kGreen, kBlue};
  for (const Color& c : colours) {
    renderer_->BeginFrame(40, 20, c);
    renderer_->DrawQuad(Colored(0, 0, 40, 3, Color{1, 1, 1, 1}));
    renderer_->EndFrame();
    // Begun between EndFrame and Swap, when the frame is complete and the back buffer still holds
    // it.
    ASSERT_TRUE(renderer_->BeginFrameReadback());
    context_->Swap();
  }
  EXPECT_EQ(renderer_->FrameReadbacksInFlight(), 3);
  // The refusal must leave the three pending read-backs as they are, since all of them are taken
  // below.
  EXPECT_FALSE(renderer_->BeginFrameReadback());

  const Rgba expected[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  Image picture;
  for (int i = 0; i < 3; ++i) {
    // Without waiting it may not be done yet; it is once the GPU has caught up.
    bool done = renderer_->TakeFrameReadback(picture);
    // Waiting is only the fallback, so the loop passes whether or not the GPU has finished. The
    // colours then show that the oldest frame comes first.
    if (!done) done = renderer_->TakeFrameReadback(picture, /*wait=*/true);
    ASSERT_TRUE(done) << "frame " << i;
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 20);
    EXPECT_TRUE(Near(PixelAt(picture, 20, 1), {255, 255, 255, 255}, 0)) << "frame " << i;
    EXPECT_TRUE(Near(PixelAt(picture, 20, 15), expected[i], 0)) << "frame " << i;
  }
  EXPECT_EQ(renderer_->FrameReadbacksInFlight(), 0);
  // With nothing in flight, even a waiting call has to return false instead of blocking.
  EXPECT_FALSE(renderer_->TakeFrameReadback(picture, /*wait=*/true));
  SavePng(picture, "frame_readback_last");

  // A size change between frames: each read-back has the size of its own frame.
  for (int width : {64, 30}) {
    // Both read-backs are in flight together with different widths, so each must remember its own
    // size instead of using the current frame's.
    renderer_->BeginFrame(width, 10, kGreen);
    renderer_->EndFrame();
    ASSERT_TRUE(renderer_->BeginFrameReadback());
    context_->Swap();
  }
  ASSERT_TRUE(renderer_->TakeFrameReadback(picture, true));
  EXPECT_EQ(picture.width, 64);
  ASSERT_TRUE(renderer_->TakeFrameReadback(picture, true));
  EXPECT_EQ(picture.width, 30);
  // The same Image held 64 x 10 pixels just before, so its buffer must shrink from 2560 to 1200
  // bytes.
  EXPECT_EQ(picture.rgba.size(), 30u * 10 * 4);
}

TEST_F(GlRendererTest, TransparentBackgroundKeepsCoverageInAlpha) {
  renderer_->BeginFrame(16, 16, Color{0, 0, 0, 0});
  renderer_->DrawQuad(Colored(0, 0, 8, 16, Color{1, 1, 1, 0.5f}));
  Image image = Finish("transparent_background");
  ASSERT_FALSE(image.Empty());
  // Half-opaque white over nothing gives colour 0.5 and alpha 0.5 + 0 = 0.5, so 128 in all four
  // channels. If alpha were multiplied by itself, as colour is by alpha, it would come out as
  // 0.25, or 64. The colour read back is therefore already multiplied by coverage.
  EXPECT_TRUE(Near(PixelAt(image, 4, 8), {128, 128, 128, 128}, 2));
  EXPECT_TRUE(Near(PixelAt(image, 12, 8), {0, 0, 0, 0}, 0));
}

}  // namespace
}  // namespace strata::render
