// DecodeWebpStill and DecodeWebpFirstFrame: lossless round trips with exact pixels, the
// first frame of an animation, and refused data. Fixtures come from libwebp's encoders.
#include "media/webp_image.h"

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <functional>
#include <ostream>
#include <string>

namespace strata::media {
namespace {

// Every pixel distinct, alpha never 0 (so lossless keeps its colour too).
Image Pattern(int width, int height, int seed) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.rgba.insert(image.rgba.end(),
                        {static_cast<uint8_t>(x * 37 + seed), static_cast<uint8_t>(y * 53 + seed * 3),
                         static_cast<uint8_t>((x + y) * 11 + 7), static_cast<uint8_t>(255 - x * 9 - y * 5)});
  return image;
}

std::vector<uint8_t> LosslessStill(const Image& image) {
  uint8_t* out = nullptr;
  size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height, image.width * 4, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  EXPECT_GT(size, 0u);
  return bytes;
}

std::vector<uint8_t> LossyStill(const Image& image) {
  uint8_t* out = nullptr;
  size_t size = WebPEncodeRGBA(image.rgba.data(), image.width, image.height, image.width * 4, 95, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  EXPECT_GT(size, 0u);
  return bytes;
}

std::vector<uint8_t> Animation(const std::vector<Image>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;
  int timestamp = 0;
  for (const Image& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    WebPPictureImportRGBA(&picture, frame.rgba.data(), frame.width * 4);
    EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config)) << WebPAnimEncoderGetError(encoder);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data)) << WebPAnimEncoderGetError(encoder);
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

TEST(WebpImage, LosslessStillIsExact) {
  const Image source = Pattern(7, 5, 1);
  const std::vector<uint8_t> bytes = LosslessStill(source);
  for (auto decode : {&DecodeWebpStill, &DecodeWebpFirstFrame}) {
    auto decoded = decode(bytes, kDefaultMaxImagePixels);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 7);
    EXPECT_EQ(decoded->height, 5);
    EXPECT_EQ(decoded->rgba, source.rgba);
  }
}

TEST(WebpImage, LossyStillIsClose) {
  Image flat{16, 16, {}};
  for (int i = 0; i < 16 * 16; ++i) flat.rgba.insert(flat.rgba.end(), {200, 40, 90, 255});
  auto decoded = DecodeWebpStill(LossyStill(flat));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->rgba.size(), flat.rgba.size());
  for (size_t i = 0; i < flat.rgba.size(); ++i) ASSERT_NEAR(decoded->rgba[i], flat.rgba[i], 6) << i;
}

TEST(WebpImage, FirstFrameOfAnAnimationIsTheWholeFirstCanvas) {
  const Image first = Pattern(9, 6, 2);
  const Image second = Pattern(9, 6, 90);
  const std::vector<uint8_t> bytes = Animation({first, second});
  auto decoded = DecodeWebpFirstFrame(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 9);
  EXPECT_EQ(decoded->height, 6);
  EXPECT_EQ(decoded->rgba, first.rgba);

  auto still = DecodeWebpStill(bytes);
  ASSERT_FALSE(still.ok());
  EXPECT_NE(still.error().find("animated"), std::string::npos) << still.error();
}

struct RefusalCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  int64_t maxPixels;
  const char* errorPart;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WebpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WebpRefusal, BothDecodersGiveAnError) {
  const RefusalCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.bytes();
  for (auto decode : {&DecodeWebpStill, &DecodeWebpFirstFrame}) {
    auto decoded = decode(bytes, c.maxPixels);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find(c.errorPart), std::string::npos) << decoded.error();
  }
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() * 2 / 3);
  return bytes;
}
std::vector<uint8_t> Corrupted(std::vector<uint8_t> bytes) {
  // Past the RIFF and chunk headers, into the compressed picture.
  for (size_t i = 30; i < bytes.size(); ++i) bytes[i] ^= 0xA5;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebpRefusal,
    ::testing::Values(
        RefusalCase{"Empty", [] { return std::vector<uint8_t>{}; }, kDefaultMaxImagePixels, "empty"},
        RefusalCase{"NotAWebp", [] { return std::vector<uint8_t>(100, 0x42); }, kDefaultMaxImagePixels,
                    "not a readable WebP"},
        RefusalCase{"TruncatedStill", [] { return Truncated(LosslessStill(Pattern(40, 30, 3))); },
                    kDefaultMaxImagePixels, "WebP"},
        RefusalCase{"CorruptedStill", [] { return Corrupted(LosslessStill(Pattern(40, 30, 3))); },
                    kDefaultMaxImagePixels, "WebP"},
        RefusalCase{"StillOverTheCap", [] { return LosslessStill(Pattern(7, 5, 1)); }, 7 * 5 - 1,
                    "too large: 7x5"},
        RefusalCase{"AnimationOverTheCap", [] { return Animation({Pattern(9, 6, 1), Pattern(9, 6, 5)}); }, 9 * 6 - 1,
                    "too large: 9x6"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(WebpImage, TruncatedAnimationIsAnError) {
  std::vector<uint8_t> bytes = Truncated(Animation({Pattern(20, 20, 1), Pattern(20, 20, 77)}));
  auto decoded = DecodeWebpFirstFrame(bytes);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("damaged or truncated"), std::string::npos) << decoded.error();
}

}  // namespace
}  // namespace strata::media
