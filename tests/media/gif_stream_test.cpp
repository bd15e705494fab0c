// GifStream: composition of partial frames, disposal, transparency, palettes, interlacing,
// clipping, delays, and refusal of damaged or oversized files. Fixtures come from giflib's encoder.
#include "media/gif_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "media/gif_fixture.h"

namespace strata::media {
namespace {

using fixture::EncodeGif;
using fixture::GifFixture;
using fixture::GifFixtureFrame;
using fixture::Rgb;

// Global palette of the composition cases: index 0 black, 1 red, 2 green, 3 blue.
const std::vector<Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// A local palette that differs from it: 0 white, 1 yellow.
const std::vector<Rgb> kLocal = {{255, 255, 255}, {255, 255, 0}};

// Letters for the expected canvases; '.' is fully transparent.
const std::map<char, std::array<uint8_t, 4>> kLetters = {
    {'K', {0, 0, 0, 255}},     {'R', {255, 0, 0, 255}},     {'G', {0, 255, 0, 255}}, {'B', {0, 0, 255, 255}},
    {'W', {255, 255, 255, 255}}, {'Y', {255, 255, 0, 255}}, {'.', {0, 0, 0, 0}},
};

// "01/23" -> indices row by row.
std::vector<uint8_t> Indices(std::string_view rows) {
  // Each digit is one index, so a string can name indices 0 to 9. The slashes are dropped without
  // a check on row length: "01/23" gives 0, 1, 2, 3.
  std::vector<uint8_t> out;
  for (char c : rows)
    if (c != '/') out.push_back(static_cast<uint8_t>(c - '0'));
  return out;
}

// The canvas as letters, rows joined by '/', '?' for a colour outside kLetters.
std::string Letters(const Image& image) {
  std::string out;
  for (int y = 0; y < image.height; ++y) {
    if (y) out += '/';
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      // Alpha takes part in the comparison, so a transparent pixel becomes '.' only if its colour
      // bytes are zero too. Without an exact match the '?' stays.
      char letter = '?';
      for (const auto& [c, rgba] : kLetters)
        if (std::equal(rgba.begin(), rgba.end(), p)) letter = c;
      out += letter;
    }
  }
  return out;
}

// hasControl stays false here, so the file states no disposal, delay or transparency for the frame
// unless WithControl wraps the result.
GifFixtureFrame Frame(int left, int top, int width, int height, std::string_view rows) {
  GifFixtureFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = Indices(rows);
  return f;
}
// Works on its own copy, so it can wrap a Frame call in place. A transparent index of -1 is
// giflib's value for no transparent colour.
GifFixtureFrame WithControl(GifFixtureFrame f, int disposal, int transparent = -1, int delayCs = 0) {
  f.hasControl = true;
  f.disposal = disposal;
  f.transparentIndex = transparent;
  f.delayCs = delayCs;
  return f;
}

// opened tells a refusal by Open from one by Next. Frames decoded before an error stay in the
// list, which the refusal cases count.
struct Decoded {
  bool opened = false;
  std::vector<GifFrameImage> frames;
  std::string error;  // empty when the stream reached its end
};

// Pulls frames until the stream ends or fails, so a test can look at the whole outcome at once.
// The default limits apply unless a case passes its own.
Decoded DecodeAll(std::vector<uint8_t> bytes, const GifLimits& limits = {}) {
  Decoded out;
  auto stream = GifStream::Open(std::move(bytes), limits);
  if (!stream) {
    out.error = stream.error();
    return out;
  }
  out.opened = true;
  for (;;) {
    auto next = stream->Next();
    if (!next) {
      out.error = next.error();
      return out;
    }
    // Next has three outcomes: a failed result is an error, a good result without a value is the
    // end, and a good result with a value is a frame.
    if (!next->has_value()) return out;
    out.frames.push_back(std::move(**next));
  }
}

// A frame's disposal takes effect after its own canvas has been handed out, so a disposal case
// needs a later frame to show it.
struct CompositionCase {
  const char* name;
  int width, height;
  std::vector<GifFixtureFrame> frames;
  std::vector<std::string> expected;  // one canvas per frame
};
// googletest finds this by argument lookup and prints the case's name instead of a dump of its
// bytes.
void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

class GifComposition : public ::testing::TestWithParam<CompositionCase> {};

TEST_P(GifComposition, EachFrameIsTheWholeCanvas) {
  const CompositionCase& c = GetParam();
  // The fixture's trailer member keeps its default, so these files end properly.
  Decoded decoded = DecodeAll(EncodeGif(GifFixture{c.width, c.height, kPalette, c.frames}));
  ASSERT_TRUE(decoded.error.empty()) << decoded.error;
  ASSERT_EQ(decoded.frames.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const Image& image = decoded.frames[i].image;
    // The sizes are asserted before Letters runs, because it indexes rgba by width and height and
    // would read past the end of a shorter buffer.
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    ASSERT_EQ(image.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
    EXPECT_EQ(Letters(image), c.expected[i]) << "frame " << i;
  }
}

// The same indices mean different colours in the two palettes: "01/10" is WY/YW with kLocal but
// would be KR/RK with kPalette, so the expected canvas shows which one was used.
GifFixtureFrame LocalPaletteFrame() {
  GifFixtureFrame f = Frame(0, 0, 2, 2, "01/10");
  f.localPalette = kLocal;
  return f;
}

GifFixtureFrame InterlacedFrame() {
  // Ten rows reach all four passes; row y has palette index y % 4.
  GifFixtureFrame f = Frame(0, 0, 2, 10, "00/11/22/33/00/11/22/33/00/11");
  // The indices stay in top-to-bottom order; EncodeGif does the reordering. A reader that kept
  // rows in order of arrival (0, 8, 4, 2, ...) would begin KK/KK/KK/GG instead of KK/RR/GG/BB.
  f.interlaced = true;
  return f;
}

const std::string kRed4 = "RRRR/RRRR/RRRR/RRRR";
const std::string kAllRed = "1111/1111/1111/1111";

// In the background case the blue square is still on the second canvas, and its four pixels turn
// transparent before the third is drawn. With two restore-to-previous frames in a row, the third
// canvas holds no blue, since the first square is undone before the second is drawn. For clipping,
// a 4x4 rectangle at 2,2 lands on a 4x4 canvas with just its top left 2x2 corner: rows 1111 and
// 1221 contribute 11 and 12, hence RR and RG.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifComposition,
    ::testing::Values(
        CompositionCase{"PartialFrameOverKeptFrame", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 1), Frame(1, 1, 2, 2, "33/33")},
                        {kRed4, "RRRR/RBBR/RBBR/RRRR"}},
        CompositionCase{"UnspecifiedDisposalKeepsTheFrame", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 0), Frame(0, 0, 1, 1, "2")},
                        {kRed4, "GRRR/RRRR/RRRR/RRRR"}},
        CompositionCase{"FirstPartialFrameStartsOnAClearCanvas", 4, 4,
                        {Frame(2, 0, 2, 2, "22/22")},
                        {"..GG/..GG/..../...."}},
        CompositionCase{"RestoreToBackgroundClearsOnlyThatRectangle", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 1), WithControl(Frame(1, 1, 2, 2, "33/33"), 2),
                         Frame(0, 0, 1, 1, "2")},
                        {kRed4, "RRRR/RBBR/RBBR/RRRR", "GRRR/R..R/R..R/RRRR"}},
        CompositionCase{"RestoreToPreviousPutsBackWhatWasUnder", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 1), WithControl(Frame(1, 1, 2, 2, "33/33"), 3),
                         Frame(0, 0, 1, 1, "2")},
                        {kRed4, "RRRR/RBBR/RBBR/RRRR", "GRRR/RRRR/RRRR/RRRR"}},
        CompositionCase{"RestoreToPreviousTwiceInARow", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 1), WithControl(Frame(0, 0, 2, 2, "33/33"), 3),
                         WithControl(Frame(2, 2, 2, 2, "22/22"), 3), Frame(0, 3, 1, 1, "0")},
                        {kRed4, "BBRR/BBRR/RRRR/RRRR", "RRRR/RRRR/RRGG/RRGG", "RRRR/RRRR/RRRR/KRRR"}},
        CompositionCase{"RestoreToPreviousOnTheFirstFrameClears", 4, 4,
                        {WithControl(Frame(0, 0, 2, 1, "11"), 3), Frame(3, 3, 1, 1, "3")},
                        {"RR../..../..../....", "..../..../..../...B"}},
        CompositionCase{"TransparentIndexShowsWhatLiesBelow", 4, 4,
                        {WithControl(Frame(0, 0, 4, 4, kAllRed), 1),
                         WithControl(Frame(0, 0, 4, 4, "3003/0330/0330/3003"), 1, 0)},
                        {kRed4, "BRRB/RBBR/RBBR/BRRB"}},
        CompositionCase{"TransparencyAppliesOnlyToItsOwnFrame", 2, 1,
                        {WithControl(Frame(0, 0, 2, 1, "12"), 1, 1), Frame(0, 0, 2, 1, "13")},
                        {".G", "RB"}},
        CompositionCase{"LocalPaletteThenGlobalAgain", 2, 2,
                        {LocalPaletteFrame(), Frame(0, 0, 2, 2, "12/21")},
                        {"WY/YW", "RG/GR"}},
        CompositionCase{"InterlacedFrameRowsInPlace", 2, 10,
                        {InterlacedFrame()},
                        {"KK/RR/GG/BB/KK/RR/GG/BB/KK/RR"}},
        CompositionCase{"RectangleReachingOutsideIsClipped", 4, 4,
                        {Frame(2, 2, 4, 4, "1111/1221/1221/1111"), Frame(0, 0, 1, 1, "3")},
                        {"..../..../..RR/..RG", "B.../..../..RR/..RG"}},
        CompositionCase{"RectangleWhollyOutsideDrawsNothing", 4, 4,
                        {Frame(10, 10, 2, 2, "11/11"), Frame(0, 0, 1, 1, "3")},
                        {"..../..../..../....", "B.../..../..../...."}},
        CompositionCase{"ClippedRectangleIsClearedByItsDisposal", 4, 4,
                        {WithControl(Frame(2, 2, 4, 4, "1111/1111/1111/1111"), 2), Frame(0, 0, 1, 1, "2")},
                        {"..../..../..RR/..RR", "G.../..../..../...."}}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.name); });

TEST(GifStream, DelaysAreTenTimesTheFileValueAndZeroWithoutOne) {
  // Control blocks with delays 5, none, 0, 80 and 1 hundredths of a second: the block
  // before a frame is that frame's alone.
  std::vector<GifFixtureFrame> frames = {
      WithControl(Frame(0, 0, 1, 1, "1"), 1, -1, 5), Frame(0, 0, 1, 1, "2"),
      WithControl(Frame(0, 0, 1, 1, "1"), 1, -1, 0), WithControl(Frame(0, 0, 1, 1, "3"), 1, -1, 80),
      WithControl(Frame(0, 0, 1, 1, "1"), 1, -1, 1)};
  Decoded decoded = DecodeAll(EncodeGif(GifFixture{1, 1, kPalette, frames}));
  ASSERT_TRUE(decoded.error.empty()) << decoded.error;
  std::vector<int> delays;
  for (const auto& f : decoded.frames) delays.push_back(f.delayMs);
  // The second frame has no control block and gives 0 rather than inheriting 50 from the frame
  // before it. The last value, 1, comes out as 10, so short delays are passed on without being
  // raised to a minimum.
  EXPECT_EQ(delays, (std::vector<int>{50, 0, 0, 800, 10}));
}

TEST(GifStream, ReportsCanvasSizeAndEndsForGood) {
  auto stream = GifStream::Open(EncodeGif(GifFixture{7, 3, kPalette, {Frame(0, 0, 1, 1, "1")}}));
  ASSERT_TRUE(stream.ok()) << stream.error();
  // The lone frame is 1x1, so 7 and 3 can come only from the screen descriptor and not from a
  // frame rectangle.
  EXPECT_EQ(stream->Width(), 7);
  EXPECT_EQ(stream->Height(), 3);
  auto first = stream->Next();
  ASSERT_TRUE(first.ok() && first->has_value());
  // Two calls past the last frame: the end has to repeat as a good result without a value, not
  // turn into an error.
  for (int i = 0; i < 2; ++i) {
    auto end = stream->Next();
    ASSERT_TRUE(end.ok()) << end.error();
    EXPECT_FALSE(end->has_value());
  }
}

// A file with a header and palette but no image counts as a normal end, so opened is true and no
// error is set.
TEST(GifStream, FileWithoutFramesEndsAtOnce) {
  Decoded decoded = DecodeAll(EncodeGif(GifFixture{4, 4, kPalette, {}}));
  EXPECT_TRUE(decoded.opened);
  EXPECT_TRUE(decoded.error.empty()) << decoded.error;
  EXPECT_TRUE(decoded.frames.empty());
}

TEST(GifStream, MissingTrailerAfterWholeFramesIsTolerated) {
  GifFixture f{2, 1, kPalette, {Frame(0, 0, 2, 1, "12"), Frame(0, 0, 1, 1, "3")}};
  // The data now stops right behind the second frame's last block. A cut inside a frame is a
  // different matter and must fail, as the Truncated case expects.
  f.trailer = false;
  Decoded decoded = DecodeAll(EncodeGif(f));
  EXPECT_TRUE(decoded.error.empty()) << decoded.error;
  ASSERT_EQ(decoded.frames.size(), 2u);
  // The second frame paints index 3, blue, over the first pixel of RG and leaves the green one
  // alone.
  EXPECT_EQ(Letters(decoded.frames[1].image), "BG");
}

// --- Refused input ---------------------------------------------------------

std::vector<uint8_t> NoisyGif(int frames, int size = 32) {
  GifFixture f{size, size, kPalette, {}};
  for (int i = 0; i < frames; ++i) {
    GifFixtureFrame frame = Frame(0, 0, size, size, "");
    // The modulo keeps indices inside the four colours of kPalette, and adding i changes each
    // pixel from one frame to the next: p = 6 gives 43 % 4 = 3 in frame 0 and 0 in frame 1.
    for (int p = 0; p < size * size; ++p) frame.indices.push_back(static_cast<uint8_t>((p * 7 + p / 5 + i) % 4));
    f.frames.push_back(frame);
  }
  return EncodeGif(f);
}

std::vector<uint8_t> WithScreen(std::vector<uint8_t> bytes, int width, int height) {
  // Bytes 6 to 9 are the screen descriptor's width and height, low byte first: 60000 is 0xEA60 and
  // is stored as 60 EA. The frames are left as encoded, so the file claims a canvas without
  // growing.
  bytes[6] = width & 0xFF;
  bytes[7] = (width >> 8) & 0xFF;
  bytes[8] = height & 0xFF;
  bytes[9] = (height >> 8) & 0xFF;
  return bytes;
}

struct RefusalCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;  // made when the case runs
  GifLimits limits;
  bool opens;             // the error comes from Next, not from Open
  size_t framesBefore;    // frames handed out before the error
  const char* errorPart;  // fragment of the message
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class GifRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GifRefusal, IsAnErrorWithAReason) {
  const RefusalCase& c = GetParam();
  Decoded decoded = DecodeAll(c.bytes(), c.limits);
  EXPECT_EQ(decoded.opened, c.opens) << decoded.error;
  EXPECT_EQ(decoded.frames.size(), c.framesBefore);
  // A file that decodes without complaint fails here too, since an empty error holds no fragment.
  EXPECT_NE(decoded.error.find(c.errorPart), std::string::npos) << "error: " << decoded.error;
}

std::vector<uint8_t> Truncated() {
  std::vector<uint8_t> bytes = NoisyGif(2);
  // Two frames of about equal size follow a short header, so three quarters of the length lies
  // past the first frame and within the second. That is why the case expects one frame before the
  // error.
  bytes.resize(bytes.size() * 3 / 4);  // inside the second frame's image data
  return bytes;
}
std::vector<uint8_t> HeaderOnly() {
  std::vector<uint8_t> bytes = NoisyGif(1);
  // The four colours of kPalette take 12 bytes, so 25 bytes remain and the first image block is
  // gone. Open has all it needs; Next then finds neither a frame nor a trailer, which is an error
  // although a missing trailer after whole frames is not.
  bytes.resize(6 + 7 + 4 * 3);  // signature, screen descriptor, global palette
  return bytes;
}
std::vector<uint8_t> WithVersion(const char* version) {
  std::vector<uint8_t> bytes = NoisyGif(1);
  // The version is the three characters behind "GIF", so the argument must have at least three;
  // its terminator is not copied.
  std::copy(version, version + 3, bytes.begin() + 3);
  return bytes;
}
// The length comes from the string view, so the closing zero byte stays out of the data.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::string_view(s).size()); }

std::vector<uint8_t> WithoutPalette() {
  // giflib's encoder insists on a palette, so drop the global one from a finished file.
  std::vector<uint8_t> bytes = EncodeGif(GifFixture{2, 2, kPalette, {Frame(0, 0, 2, 2, "01/10")}});
  // The low three bits of byte 10 hold n for a table of 2^(n+1) colours at three bytes each. Four
  // colours give n = 1, so 3 << 2 = 12 bytes.
  const size_t paletteBytes = size_t{3} << ((bytes[10] & 7) + 1);
  // The table starts at 13, behind the 6-byte signature and the 7-byte screen descriptor.
  bytes.erase(bytes.begin() + 13, bytes.begin() + 13 + static_cast<std::ptrdiff_t>(paletteBytes));
  // Clears the flag that announces a global table, along with its sort and size bits. If the flag
  // stayed set, the reader would take the image data for colours. Byte 10 must be changed after
  // paletteBytes has been read from it.
  bytes[10] &= 0x70;
  return bytes;
}

// Its 40,000 pixels exceed the 10,000 that the case allows, while the canvas of 16 passes, so Open
// succeeds and the error comes from Next.
std::vector<uint8_t> OversizedFrame() {
  // A 4x4 canvas with a 200x200 frame rectangle, as a damaged or hostile file states it.
  return EncodeGif(GifFixture{4, 4, kPalette, {Frame(0, 0, 200, 200, std::string(200 * 200, '1'))}});
}

// One 32x32 canvas in RGBA is 4096 bytes. A cap one byte lower refuses the canvas in Open, and a
// cap of three times as much hands out three frames before the fourth fails.
constexpr int64_t k32x32 = 32 * 32 * 4;

INSTANTIATE_TEST_SUITE_P(
    Cases, GifRefusal,
    ::testing::Values(
        RefusalCase{"Empty", [] { return std::vector<uint8_t>{}; }, {}, false, 0, "cannot open GIF"},
        RefusalCase{"NotAGif", [] { return Text("PNG and not a gif at all"); }, {}, false, 0, "cannot open GIF"},
        RefusalCase{"SignatureOnly", [] { return Text("GIF89a"); }, {}, false, 0, "cannot open GIF"},
        RefusalCase{"UnsupportedVersion", [] { return WithVersion("90a"); }, {}, false, 0,
                    "unsupported GIF version \"90a\""},
        // Bytes from the file reach the log line escaped, never raw.
        RefusalCase{"UnprintableVersion", [] { return WithVersion("\x1b[2"); }, {}, false, 0,
                    "unsupported GIF version \"\\x1B[2\""},
        RefusalCase{"ZeroSizeCanvas", [] { return WithScreen(NoisyGif(1), 0, 32); }, {}, false, 0, "canvas is empty"},
        RefusalCase{"BombCanvas", [] { return WithScreen(NoisyGif(1), 60000, 60000); }, {}, false, 0,
                    "canvas too large"},
        RefusalCase{"CanvasOverTheByteCap", [] { return NoisyGif(1); }, GifLimits{1 << 20, k32x32 - 1}, false, 0,
                    "canvas too large"},
        RefusalCase{"TooManyFrames", [] { return NoisyGif(5); }, GifLimits{1 << 20, k32x32 * 3}, true, 3,
                    "too many frames"},
        RefusalCase{"FrameRectangleOverTheCap", OversizedFrame, GifLimits{100 * 100, int64_t{1} << 30}, true, 0,
                    "frame 0 too large"},
        // Rectangles past the canvas are charged at their own size: the second 10x10 frame
        // passes a budget that two 4x4 canvases would not.
        RefusalCase{"OversizedRectanglesPassTheByteCap",
                    [] {
                      // Each rectangle counts 10 * 10 * 4 = 400 bytes, so two make 800 against a
                      // budget of 600. At canvas size they would make 2 * 64 = 128 and both would
                      // pass.
                      return EncodeGif(GifFixture{4, 4, kPalette,
                                                  {Frame(0, 0, 10, 10, std::string(100, '1')),
                                                   Frame(0, 0, 10, 10, std::string(100, '2'))}});
                    },
                    GifLimits{1 << 20, 600}, true, 1, "too many frames: frame 1"},
        RefusalCase{"NoPalette", WithoutPalette, {}, true, 0, "no colour table"},
        RefusalCase{"TruncatedInsideAFrame", Truncated, {}, true, 1, "damaged or truncated"},
        RefusalCase{"HeaderOnly", HeaderOnly, {}, true, 0, "damaged or truncated"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Truncated yields one whole frame, then an error. The third call has to repeat that same message
// instead of reporting the end or reading on from a broken position.
TEST(GifStream, ErrorStaysOnLaterCalls) {
  auto stream = GifStream::Open(Truncated());
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE(stream->Next().ok());
  auto failed = stream->Next();
  ASSERT_FALSE(failed.ok());
  auto again = stream->Next();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), failed.error());
}

// One frame is read before the second move, so the stream already holds a canvas and a read
// position. The G in "BG" was drawn before that move and the B after it, so both must have come
// along.
TEST(GifStream, MovedStreamKeepsDecoding) {
  auto opened = GifStream::Open(EncodeGif(GifFixture{2, 1, kPalette, {Frame(0, 0, 2, 1, "12"), Frame(0, 0, 1, 1, "3")}}));
  ASSERT_TRUE(opened.ok());
  GifStream first = std::move(opened.value());
  ASSERT_TRUE(first.Next().ok());
  GifStream second = std::move(first);  // the read callback must follow the state, not the object
  auto frame = second.Next();
  ASSERT_TRUE(frame.ok() && frame->has_value()) << (frame.ok() ? "end" : frame.error());
  EXPECT_EQ(Letters((*frame)->image), "BG");
}

}  // namespace
}  // namespace strata::media
