// The background logo written at build time reads back with the program's own decoder: a square
// picture, transparent around the ring so only the drawing covers the background.
#include "tools/logo_art.h"

#include <gtest/gtest.h>

#include "fixtures/scene_fixture.h"
#include "media/still_image.h"

namespace strata::tools {
namespace {

TEST(LogoArtTest, WritesASquarePictureTransparentOutsideTheDrawing) {
  strata::testing::TempDir temp;
  const auto file = temp.path() / "data" / "logo.png";
  ASSERT_TRUE(WriteLogo(file, 128)) << "the missing folder is created";
  auto bytes = media::ReadFileBytes(file, 1u << 20);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto image = media::DecodeStillImage(*bytes, file.string(), 1 << 20);
  ASSERT_TRUE(image.ok()) << image.error();
  ASSERT_EQ(image->width, 128);
  ASSERT_EQ(image->height, 128);
  auto alpha = [&](int x, int y) { return image->rgba[static_cast<size_t>((y * 128 + x) * 4 + 3)]; };
  for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_GT(alpha(64, 64), 200) << "the middle band";
}

TEST(LogoArtTest, AnUnwritableFolderIsAnError) {
  EXPECT_FALSE(WriteLogo("/proc/strata-no-such/logo.png", 32));
}

}  // namespace
}  // namespace strata::tools
