// DecodeStillImage and ReadFileBytes: each still format SDL2_image reads for us (fixtures
// written by SDL2_image, SDL and, for TGA, by hand), size caps and refused data.
#include "media/still_image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include "media/gif_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace strata::media {
namespace {

// Five pixels make a 15-byte row at 24 bits, which BMP pads to 16, so padding is exercised.
// Unequal sides reveal swapped axes.
constexpr int kW = 5;
constexpr int kH = 3;

// A picture where every pixel differs from its neighbours in each channel.
std::array<uint8_t, 4> Pixel(int x, int y, bool opaque) {
  // The factors keep each channel within a byte for x up to 4 and y up to 2: the far corner is
  // 220, 210, 100 with alpha 65. A larger kW or kH could wrap around.
  return {static_cast<uint8_t>(20 + x * 50), static_cast<uint8_t>(30 + y * 90), static_cast<uint8_t>(240 - x * 30 - y * 10),
          static_cast<uint8_t>(opaque ? 255 : 255 - x * 40 - y * 15)};
}

// The opaque variant serves the formats that drop alpha, since the decoder is expected to give 255
// there.
Image Pattern(bool opaque) {
  Image image{kW, kH, {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (uint8_t v : Pixel(x, y, opaque)) image.rgba.push_back(v);
  return image;
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr SurfaceOf(const Image& image, Uint32 format) {
  SurfacePtr rgba(SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32),
                  SDL_FreeSurface);
  // Copies row by row because a surface's pitch may be larger than width * 4.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch, &image.rgba[y * image.width * 4],
                image.width * 4);
  // Conversion makes a new surface that the caller owns, and the RGBA one is freed on return. For
  // RGB24 this step drops the alpha.
  return SurfacePtr(SDL_ConvertSurfaceFormat(rgba.get(), format, 0), SDL_FreeSurface);
}

// Runs an SDL writer into memory and gives back what it wrote.
std::vector<uint8_t> Written(const std::function<int(SDL_RWops*)>& write) {
  // SDL_RWFromMem cannot grow its buffer, so one fixture has at most 1 MiB to be written in.
  std::vector<uint8_t> buffer(1 << 20);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  int result = write(rw);
  // The position after writing is the encoded length, and it has to be read before the stream is
  // closed.
  Sint64 size = SDL_RWtell(rw);
  SDL_RWclose(rw);
  // ADD_FAILURE marks the test as failed but carries on, as a function that returns a value needs;
  // the bytes may then be empty.
  if (result != 0 || size <= 0) ADD_FAILURE() << "fixture writer failed: " << SDL_GetError();
  buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return buffer;
}

std::vector<uint8_t> Png(const Image& image) {
  auto s = SurfaceOf(image, SDL_PIXELFORMAT_RGBA32);
  // The 0 tells the writer to leave the stream open, since Written still asks for its position and
  // closes it.
  return Written([&](SDL_RWops* rw) { return IMG_SavePNG_RW(s.get(), rw, 0); });
}
std::vector<uint8_t> Bmp(const Image& image) {
  auto s = SurfaceOf(image, SDL_PIXELFORMAT_RGB24);
  return Written([&](SDL_RWops* rw) { return SDL_SaveBMP_RW(s.get(), rw, 0); });
}
std::vector<uint8_t> Jpeg(const Image& image) {
  auto s = SurfaceOf(image, SDL_PIXELFORMAT_RGB24);
  return Written([&](SDL_RWops* rw) { return IMG_SaveJPG_RW(s.get(), rw, 0, 100); });
}

// Uncompressed true-colour TGA, 32 bits with 8 alpha bits, rows stored bottom-up as the
// format's default origin says.
std::vector<uint8_t> Tga(const Image& image) {
  // The zeros also state that there is no ID text and no colour map, so the pixels follow directly
  // at byte 18.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = image.width & 0xFF;
  out[13] = image.width >> 8;
  out[14] = image.height & 0xFF;
  out[15] = image.height >> 8;
  out[16] = 32;
  out[17] = 8;  // alpha bits; origin bit clear: bottom-left
  // The last row is written first; a reader that ignored the origin bit would return the picture
  // upside down.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(y * image.width + x) * 4];
      // TGA stores blue, green, red, alpha.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

struct FormatCase {
  const char* name;
  std::function<std::vector<uint8_t>(const Image&)> encode;
  const char* hint;
  bool opaque;    // the format keeps no alpha
  int tolerance;  // 0 for lossless formats
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class StillImageFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StillImageFormat, DecodesToTopDownRgba) {
  const FormatCase& c = GetParam();
  // The source is built to suit the format, so it can be compared with the result on all four
  // channels.
  const Image source = Pattern(c.opaque);
  auto decoded = DecodeStillImage(c.encode(source), c.hint);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->width, kW);
  ASSERT_EQ(decoded->height, kH);
  ASSERT_EQ(decoded->rgba.size(), source.rgba.size());
  for (size_t i = 0; i < source.rgba.size(); ++i) {
    // Turns the byte index back into a position: i = 17 is pixel 4,0, channel 1.
    ASSERT_NEAR(decoded->rgba[i], source.rgba[i], c.tolerance)
        << "pixel " << (i / 4) % kW << "," << (i / 4) / kW << " channel " << i % 4;
  }
}

// TGA is the one format here that depends on the hint, which must also work in capitals, while PNG
// is recognised with an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillImageFormat,
    ::testing::Values(FormatCase{"Png", Png, "a.png", false, 0},
                      FormatCase{"PngWithoutHint", Png, "", false, 0},
                      FormatCase{"Bmp", Bmp, "a.bmp", true, 0},
                      FormatCase{"TgaBottomUp", Tga, "a.tga", false, 0},
                      FormatCase{"TgaHintInCapitals", Tga, "DIR/PICTURE.TGA", false, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(StillImage, JpegKeepsQuadrantsInPlace) {
  // Lossy: four flat 8x8 quadrants, one JPEG block each, compared away from their edges.
  const std::array<std::array<uint8_t, 4>, 4> colours = {{{200, 40, 90, 255}, {30, 180, 60, 255},
                                                          {20, 60, 220, 255}, {240, 240, 240, 255}}};
  Image quads{16, 16, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Picks the quadrant in reading order: pixel 9,3 gives 0 * 2 + 1, the second colour.
      const auto& c = colours[(y / 8) * 2 + x / 8];
      quads.rgba.insert(quads.rgba.end(), c.begin(), c.end());
    }
  auto decoded = DecodeStillImage(Jpeg(quads), "photo.JPG");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->width, 16);
  ASSERT_EQ(decoded->height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Keeps offsets 2 to 5 within each 8x8 block, because lossy coding can blend colours near
      // the borders.
      if (x % 8 < 2 || x % 8 > 5 || y % 8 < 2 || y % 8 > 5) continue;
      const auto& c = colours[(y / 8) * 2 + x / 8];
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(decoded->rgba[(y * 16 + x) * 4 + ch], c[ch], 12) << x << "," << y << " channel " << ch;
    }
}

// POSIX leaves this declaration to the program; the child is given the same environment as the
// test.
extern "C" char** environ;

// TIFF has no encoder in SDL2_image; the ffmpeg command writes one from raw RGBA
// (run directly, without a shell).
std::vector<uint8_t> TiffByFfmpeg(const Image& image, const std::filesystem::path& dir) {
  const auto raw = dir / "in.rgba";
  const auto tif = dir / "out.tif";
  // The temporary stream closes at the end of this statement, so the data is on disk before ffmpeg
  // starts.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(image.rgba.data()),
                                             static_cast<std::streamsize>(image.rgba.size()));
  std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "rgba", "-s", size, "-i", raw.string(), "-pix_fmt", "rgba",
                                   tif.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the process has been
  // started. The list ends with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // An empty result stands for a command that could not be started or that failed, and the test
  // then skips.
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  // Waits for ffmpeg to finish, so the output file is complete when it is read.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream in(tif, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(StillImage, TiffFromFfmpegIsExact) {
  const auto dir = std::filesystem::temp_directory_path() / ("strata_media_tiff_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Opaque: ffmpeg marks TIFF alpha as associated, and SDL2_image then hands back
  // premultiplied colour, which no flag on the surface tells apart.
  const Image source = Pattern(true);
  const std::vector<uint8_t> bytes = TiffByFfmpeg(source, dir);
  // The bytes are in memory by now, so the directory can go before a skip or failed assertion
  // leaves the test.
  std::filesystem::remove_all(dir);
  if (bytes.empty()) GTEST_SKIP() << "the ffmpeg command could not write a TIFF";
  auto decoded = DecodeStillImage(bytes, "scan.tif");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, kW);
  EXPECT_EQ(decoded->height, kH);
  EXPECT_EQ(decoded->rgba, source.rgba);
}

std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = Png(Pattern(false));
  for (int i = 0; i < 4; ++i) {
    // A PNG header keeps its width at byte 16 and its height at 20, high byte first: 100000
    // becomes 00 01 86 A0. The header's checksum stays as it was, so the case expects the size to
    // be refused before the picture is decoded.
    bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return bytes;
}

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* hint;
  int64_t maxPixels;
  const char* errorPart;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StillImageRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StillImageRefusal, IsAnErrorWithAReason) {
  const RefusalCase& c = GetParam();
  auto decoded = DecodeStillImage(c.bytes, c.hint, c.maxPixels);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find(c.errorPart), std::string::npos) << decoded.error();
}

std::vector<uint8_t> Half(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}
std::vector<uint8_t> TgaClaiming(int width, int height) {
  std::vector<uint8_t> bytes = Tga(Pattern(false));
  // Low byte first, at 12 for the width and 14 for the height. The pixel data remains that of the
  // 5x3 picture.
  bytes[12] = width & 0xFF;
  bytes[13] = width >> 8;
  bytes[14] = height & 0xFF;
  bytes[15] = height >> 8;
  return bytes;
}

// The last case sets the cap at 14 pixels for a picture of 15, one too many. The TGA case claims
// 65535 * 65535 = 4,294,836,225 pixels, which does not fit a signed 32-bit integer, against a cap
// of 268,435,456.
INSTANTIATE_TEST_SUITE_P(
    Cases, StillImageRefusal,
    ::testing::Values(
        RefusalCase{"Empty", {}, "a.png", kDefaultMaxImagePixels, "empty"},
        RefusalCase{"Garbage", std::vector<uint8_t>(64, 0x5A), "a.png", kDefaultMaxImagePixels, "unknown picture format"},
        // Without the hint nothing in a TGA says what it is.
        RefusalCase{"TgaWithoutItsEnding", Tga(Pattern(false)), "a.png", kDefaultMaxImagePixels, "unknown picture format"},
        RefusalCase{"TruncatedPng", Half(Png(Pattern(false))), "a.png", kDefaultMaxImagePixels, "cannot decode"},
        RefusalCase{"PngHeaderOverTheCap", PngClaiming(100000, 100000), "a.png", kDefaultMaxImagePixels,
                    "too large: 100000x100000"},
        RefusalCase{"TgaHeaderOverTheCap", TgaClaiming(65535, 65535), "a.tga", int64_t{16384} * 16384,
                    "too large: 65535x65535"},
        RefusalCase{"DecodedOverASmallCap", Png(Pattern(false)), "a.png", kW * kH - 1, "too large"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A 3x2 GIF of two frames; the first is red on the left column, green elsewhere.
std::vector<uint8_t> TwoFrameGif() {
  fixture::GifFixture f;
  f.width = 3;
  f.height = 2;
  f.globalPalette = {{255, 0, 0}, {0, 255, 0}};
  for (int i = 0; i < 2; ++i) {
    fixture::GifFixtureFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.indices = {0, 1, 1, 0, 1, 1};
    // The second frame is green all over, so a reader that returned the wrong frame would show no
    // red in the corner.
    if (i == 1) frame.indices = {1, 1, 1, 1, 1, 1};
    f.frames.push_back(frame);
  }
  return fixture::EncodeGif(f);
}

// An 8192 x 8192 canvas whose one frame is a single pixel: a few dozen bytes.
std::vector<uint8_t> HugeCanvasGif() {
  fixture::GifFixture f;
  // Composed at full size this canvas would take 8192 * 8192 * 4 bytes, 256 MiB. The case that
  // uses it expects a picture 1440 wide.
  f.width = f.height = 8192;
  f.globalPalette = {{255, 0, 0}, {0, 255, 0}};
  fixture::GifFixtureFrame frame;
  frame.width = frame.height = 1;
  frame.indices = {1};
  f.frames.push_back(frame);
  return fixture::EncodeGif(f);
}

std::vector<uint8_t> WebpOf(const Image& image) {
  uint8_t* out = nullptr;
  // The encoder allocates the output, which is copied and then released with WebPFree.
  size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height, image.width * 4, &out);
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// The reader follows the bytes, whatever the name says; GIF bytes never reach SDL2_image.
TEST(StillImage, ChoosesTheReaderByContent) {
  std::vector<uint8_t> gif = TwoFrameGif();
  std::vector<uint8_t> damagedGif = gif;
  damagedGif.resize(damagedGif.size() - 6);  // the first frame's data is cut
  // Starts at 19, behind the 13 header bytes and a palette of two colours at three bytes each. The
  // data still announces itself as a GIF, but its image blocks are scrambled.
  for (size_t i = 13 + 6; i < damagedGif.size(); ++i) damagedGif[i] ^= 0xA5;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* hint;
    int width;  // 0: refused
  } cases[] = {
      {"GifNamedJpg", gif, "a.jpg", 3},
      {"GifNamedTga", gif, "a.tga", 3},
      {"DamagedGifNamedPng", damagedGif, "a.png", 0},
      {"HeaderOnlyGifNamedBmp", {'G', 'I', 'F', '8', '9', 'a'}, "a.bmp", 0},
      {"WebpNamedPng", WebpOf(Pattern(false)), "a.png", kW},
      {"PngNamedTif", Png(Pattern(false)), "a.tif", kW},
      {"HugeCanvasGifNamedJpgComposedSmall", HugeCanvasGif(), "a.jpg", 1440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeStillImage(c.bytes, c.hint);
    if (c.width == 0) {
      EXPECT_FALSE(decoded.ok());
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, c.width);
  }
  auto first = DecodeStillImage(gif, "a.jpg");
  ASSERT_TRUE(first.ok());
  // Index 0 is the red of the first pixel, and 4 + 1 the green of the second.
  EXPECT_EQ(first->rgba[0], 255) << "the first frame's red corner";
  EXPECT_EQ(first->rgba[4 + 1], 255) << "its green middle";
}

class ReadFileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run side by side out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("strata_media_read_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Write(const char* name, const std::string& content) {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ReadFileBytesTest, ReadsUpToAndIncludingTheCap) {
  auto path = Write("ten.bin", std::string("0123456789"));
  auto bytes = ReadFileBytes(path, 10);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
  // An empty file is a good result with no bytes here, whereas DecodeStillImage refuses empty
  // data.
  auto empty = ReadFileBytes(Write("empty.bin", ""), 10);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(ReadFileBytesTest, RefusesWhatItCannotOrMustNotRead) {
  struct Case {
    std::filesystem::path path;
    size_t cap;
    const char* errorPart;
  };
  // Eleven bytes are one over the cap. The directory gets a large cap, so its refusal has to come
  // from what it is and not from its size.
  const Case cases[] = {
      {Write("eleven.bin", "0123456789A"), 10, "too large"},
      {dir_ / "missing.png", 10, "not found"},
      {dir_, 1 << 20, "not a regular file"},
  };
  for (const Case& c : cases) {
    auto bytes = ReadFileBytes(c.path, c.cap);
    ASSERT_FALSE(bytes.ok()) << c.path;
    EXPECT_NE(bytes.error().find(c.errorPart), std::string::npos) << bytes.error();
  }
}

}  // namespace
}  // namespace strata::media
