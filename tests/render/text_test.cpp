/*
 * Tests text from font lookup to cached label textures. TextRasterizer turns a string and a style
 * into an Image, and the tests look for ink and outline in its pixels. LabelCache sits on top,
 * keeping one texture per key and rasterising again when the text or style differs from the last
 * call. A NullRenderer stands under the cache, so its texture counts show leaks and double
 * releases without a GL context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "render/label_cache.h"
#include "render/null_renderer.h"
#include "render/text_rasterizer.h"
#include "render_test_util.h"

namespace strata::render {
namespace {

using testing::Near;
using testing::PixelAt;
using testing::Rgba;

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    auto created = TextRasterizer::Create();
    // A fatal failure in SetUp keeps the test body from running, so tests can use rasterizer
    // without a null check.
    ASSERT_TRUE(created.ok()) << created.error();
    rasterizer = std::move(*created);
  }
  std::unique_ptr<TextRasterizer> rasterizer;
};

// Horizontal extent of the pixels with any coverage in rows [y0, y1).
std::pair<int, int> InkColumns(const Image& image, int y0, int y1) {
  // Both ends are inclusive. Rows without ink give lo = width and hi = -1, a range with hi below
  // lo.
  int lo = image.width, hi = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.Pixel(x, y)[3] > 0) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

TEST(FontPathTest, MissingPreferredFontFallsBackToASystemFont) {
  auto direct = ResolveFontPath();
  ASSERT_TRUE(direct.ok()) << direct.error();
  // Holds on a machine where the default font is installed. The missing path below must then lead
  // to another font instead of an error.
  EXPECT_EQ(*direct, kDefaultFontPath);
  auto fallback = ResolveFontPath("/nonexistent/Font.ttf");
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  EXPECT_NE(fallback->find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_TRUE(TextRasterizer::Create("/nonexistent/Font.ttf").ok());
}

TEST(FontPathTest, AFileThatIsNoFontIsAClearError) {
  std::filesystem::path junk = std::filesystem::temp_directory_path() / "strata_render_not_a_font.ttf";
  { std::ofstream(junk) << "not a font"; }
  // The file exists, so the fallback for missing fonts does not hide the problem. Its stream was
  // closed at the end of the block above, so the text is on disk by now.
  auto created = TextRasterizer::Create(junk.string());
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().find("Cannot open font"), std::string::npos) << created.error();
  std::filesystem::remove(junk);
}

TEST_F(TextTest, OutlineSurroundsTheFill) {
  TextStyle style;
  style.fontSize = 40;
  style.fill = {1, 1, 0, 1};
  style.outline = {0, 0, 1, 1};
  style.outlineWidth = 3;
  auto outlined = rasterizer->Rasterize("Hi", style);
  style.outlineWidth = 0;
  auto plain = rasterizer->Rasterize("Hi", style);
  ASSERT_TRUE(outlined.ok());
  ASSERT_TRUE(plain.ok());
  testing::SavePng(*outlined, "text_outlined_headless");
  // The outline adds its width of 3 on both sides, hence 6 in each direction.
  EXPECT_EQ(outlined->width, plain->width + 6);
  EXPECT_EQ(outlined->height, plain->height + 6);

  // Along every row, the first solid fill pixel has pure outline colour within 4 pixels to its left.
  int rowsChecked = 0;
  for (int y = 0; y < outlined->height; ++y) {
    for (int x = 0; x < outlined->width; ++x) {
      // Skips ahead to the first solid yellow pixel of the row. Blended edge pixels are neither
      // pure fill nor pure outline, so they fail the tolerance of 8.
      if (!Near(PixelAt(*outlined, x, y), {255, 255, 0, 255}, 8)) continue;
      bool outlineSeen = false;
      // Looks one pixel further than the outline width of 3, which leaves room for a blended pixel
      // between fill and outline.
      for (int dx = 1; dx <= 4 && x - dx >= 0; ++dx) outlineSeen |= Near(PixelAt(*outlined, x - dx, y), {0, 0, 255, 255}, 8);
      EXPECT_TRUE(outlineSeen) << "row " << y;
      ++rowsChecked;
      break;
    }
  }
  // Guards against a blank image, where no row would be checked and the loop would pass.
  EXPECT_GT(rowsChecked, 10);
}

TEST_F(TextTest, LinesAlignWithinTheBlock) {
  TextStyle style;
  style.fontSize = 24;
  struct Case {
    TextAlign align;
    // Read in the Center case; the negative values for Left and Right are mere fillers.
    float expectedCentre;  // of the short line, as a fraction of the block width
  } cases[] = {{TextAlign::Left, -1}, {TextAlign::Center, 0.5f}, {TextAlign::Right, -2}};
  for (const auto& c : cases) {
    style.align = c.align;
    auto image = rasterizer->Rasterize("ab\nmuch wider line", style);
    ASSERT_TRUE(image.ok());
    // The block has two lines, so the upper half holds the short one and the lower half the wide
    // one.
    const int half = image->height / 2;
    auto [lo, hi] = InkColumns(*image, 0, half);
    auto [wideLo, wideHi] = InkColumns(*image, half, image->height);
    // Without a clear difference in width, the three alignments could not be told apart.
    ASSERT_LT(hi - lo, wideHi - wideLo);
    if (c.align == TextAlign::Left) {
      // Edges are compared with a slack of 3 pixels, because different letters start and end at
      // slightly different distances from their line's edge.
      EXPECT_LE(std::abs(lo - wideLo), 3);
    } else if (c.align == TextAlign::Right) {
      EXPECT_LE(std::abs(hi - wideHi), 3);
    } else {
      EXPECT_NEAR((lo + hi) / 2.0, image->width * c.expectedCentre, 3);
    }
  }
}

TEST_F(TextTest, EmptyTextAndBadSizes) {
  TextStyle style;
  auto empty = rasterizer->Rasterize("", style);
  ASSERT_TRUE(empty.ok());
  // Empty text is a success with an empty image, while a font size out of range is an error.
  EXPECT_TRUE(empty->Empty());
  style.fontSize = 0;
  EXPECT_FALSE(rasterizer->Rasterize("x", style).ok());
  style.fontSize = kMaxFontSize + 1;
  EXPECT_FALSE(rasterizer->Rasterize("x", style).ok());
  style.fontSize = 12;
  auto multi = rasterizer->Rasterize("a\n\nb", style);
  ASSERT_TRUE(multi.ok());
  auto single = rasterizer->Rasterize("a", style);
  ASSERT_TRUE(single.ok());
  // The text has three lines, the middle one blank. Were the blank line dropped, the height would
  // be that of about two lines.
  EXPECT_GT(multi->height, 2 * single->height) << "a blank line still takes its height";
}

TEST_F(TextTest, LabelCacheRasterisesOnlyOnChange) {
  NullRenderer renderer;
  // Declared after the renderer, so it is destroyed first and can still release its textures.
  LabelCache cache(renderer, *rasterizer);
  TextStyle base;
  base.fontSize = 20;
  base.fill = {1, 1, 1, 1};
  base.outline = {0, 0, 0, 1};
  base.outlineWidth = 2;

  auto first = cache.Get(1, "Hello", base);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->texture);
  EXPECT_EQ(renderer.GetTextureSize(first->texture), (TextureSize{first->width, first->height}));
  for (int frame = 0; frame < 10; ++frame) {
    auto again = cache.Get(1, "Hello", base);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->texture, first->texture);
  }
  // Eleven calls with the same key, text and style, but one rasterisation.
  EXPECT_EQ(cache.RasterizeCount(), 1);

  struct Change {
    const char* what;
    std::string text;
    TextStyle style;
  };
  // Each entry differs from the base in one property, so a property left out of the cache's
  // comparison shows up under its own name.
  std::vector<Change> changes;
  changes.push_back({"text", "Hello!", base});
  auto s = base;
  s.fontSize = 30;
  changes.push_back({"size", "Hello", s});
  s = base;
  // Alpha alone is changed, so a comparison of just red, green and blue would miss it.
  s.fill.a = 0.5f;
  changes.push_back({"fill colour", "Hello", s});
  s = base;
  s.outline = {1, 0, 0, 1};
  changes.push_back({"outline colour", "Hello", s});
  s = base;
  s.outlineWidth = 4;
  changes.push_back({"outline width", "Hello", s});
  for (const auto& change : changes) {
    cache.Get(1, "Hello", base).value();  // back to the base (a change of its own)
    // Taken after the return to the base, so that rasterisation is not counted against the change
    // under test.
    int before = cache.RasterizeCount();
    ASSERT_TRUE(cache.Get(1, change.text, change.style).ok());
    EXPECT_EQ(cache.RasterizeCount(), before + 1) << change.what;
    ASSERT_TRUE(cache.Get(1, change.text, change.style).ok());
    EXPECT_EQ(cache.RasterizeCount(), before + 1) << change.what << " again";
  }
  EXPECT_EQ(renderer.LiveTextureCount(), 1) << "one texture per label, reused";

  ASSERT_TRUE(cache.Get(2, "Other", base).ok());
  EXPECT_EQ(renderer.LiveTextureCount(), 2);
  auto blank = cache.Get(2, "", base);
  ASSERT_TRUE(blank.ok());
  // Blank text needs no texture. The one made for "Other" is released, which takes the live count
  // from 2 back to 1.
  EXPECT_FALSE(blank->texture);
  EXPECT_EQ(renderer.LiveTextureCount(), 1);
  cache.Release(1);
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
  // No texture was released twice, although key 2 had already given its own back.
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 0);
}

TEST_F(TextTest, LabelCacheGivesItsTexturesBack) {
  NullRenderer renderer;
  {
    // The inner block ends the cache's life before the counts are read. Keys start at 0, which is
    // as good a key as the others.
    LabelCache cache(renderer, *rasterizer);
    for (uint64_t key = 0; key < 5; ++key) ASSERT_TRUE(cache.Get(key, "label", TextStyle{}).ok());
    EXPECT_EQ(renderer.LiveTextureCount(), 5);
  }
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 0);
}

}  // namespace
}  // namespace strata::render
