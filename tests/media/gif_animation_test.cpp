// GIFs played without keeping their frames: pictures scaled down to the output limits match the
// full-size composition sampled, the frame list comes from the records alone, damage keeps the
// frames before it, and the worker gives the same frames in the same order as the caller's thread.
#include "media/gif_animation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "media/gif_fixture.h"

namespace strata::media {
namespace {

using namespace fixture;

// Frame 0 covers the canvas; the later ones wander over it with every disposal mode, a
// transparent index and one interlaced frame, so a scaled composition has all cases to get right.
std::vector<uint8_t> WanderingGif(int width, int height, int frames) {
  GifFixture f;
  f.width = width;
  f.height = height;
  // All 16 entries differ, at least in red, so a wrong palette index shows up as a wrong colour.
  for (int i = 0; i < 16; ++i)
    f.globalPalette.push_back(Rgb{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                                  static_cast<uint8_t>(i * 53 & 0xFF)});
  for (int i = 0; i < frames; ++i) {
    GifFixtureFrame frame;
    const bool full = i == 0;
    // Later frames grow by one pixel each. On a 53 x 37 canvas frame 1 is 27 x 13. The frame count
    // must stay low enough that width / 2 + i and height / 3 + i do not exceed the canvas, or the
    // modulo below gets a divisor of zero or less.
    frame.width = full ? width : width / 2 + i;
    frame.height = full ? height : height / 3 + i;
    // The modulo keeps the frame inside the canvas: a 27 pixel wide frame on 53 pixels may start
    // at 0 to 26.
    frame.left = full ? 0 : (i * 7) % (width - frame.width + 1);
    frame.top = full ? 0 : (i * 5) % (height - frame.height + 1);
    frame.hasControl = true;
    // Each frame has its own delay, so a delay list in the wrong order is noticed. The unit is
    // hundredths of a second.
    frame.delayCs = 2 + i;
    // Frames 1, 2 and 3 get disposal 2, 3 and 1, and so on in turn: restore to background, restore
    // to previous, leave in place.
    frame.disposal = full ? 1 : 1 + i % 3;
    frame.transparentIndex = full ? -1 : 15;
    frame.interlaced = i == 3;
    // Blocks of 3 x 2 pixels run through the indices, shifted by 5 per frame. Index 15 occurs
    // among them, so later frames have holes that show the composition below.
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) frame.indices.push_back(static_cast<uint8_t>((x / 3 + y / 2 + i * 5) % 16));
    f.frames.push_back(std::move(frame));
  }
  return EncodeGif(f);
}

std::vector<Image> AllPictures(const std::vector<uint8_t>& bytes, const GifLimits& limits) {
  std::vector<Image> out;
  auto stream = GifStream::Open(bytes, limits);
  EXPECT_TRUE(stream) << stream.error();
  if (!stream) return out;
  // Next gives an error, an empty value at the end, or a frame. After an error the test is marked
  // failed and the pictures decoded so far are returned.
  for (;;) {
    auto next = stream->Next();
    EXPECT_TRUE(next) << next.error();
    if (!next || !next->has_value()) return out;
    out.push_back(std::move((*next)->image));
  }
}

TEST(GifScaledOutput, EachPictureIsTheFullCompositionSampledAtPixelCentres) {
  // A cap of 0 means no limit. Both sides shrink by one factor, the smaller one when two caps
  // apply, and are rounded down. Side 20 gives 37 * 20 / 53 = 13.96, so 13. Area 500 of 1961
  // pixels gives a factor of about 0.505, so 26 x 18. With both caps the area wins: the factor is
  // about 0.391, so 20 x 14.
  struct Case {
    const char* name;
    int maxSide;
    int64_t maxPixels;
    int width, height;  // expected picture size
  } cases[] = {
      {"SideCap", 20, 0, 20, 13},
      {"AreaCap", 0, 500, 26, 18},
      {"BothCaps", 24, 300, 20, 14},
      {"CapsAboveTheCanvasChangeNothing", 1000, 1 << 20, 53, 37},
  };
  const std::vector<uint8_t> bytes = WanderingGif(53, 37, 9);
  const std::vector<Image> full = AllPictures(bytes, {});
  ASSERT_EQ(full.size(), 9u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifLimits limits;
    limits.maxOutputSide = c.maxSide;
    limits.maxOutputPixels = c.maxPixels;
    const std::vector<Image> scaled = AllPictures(bytes, limits);
    ASSERT_EQ(scaled.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      const Image& s = scaled[i];
      ASSERT_EQ(s.width, c.width);
      ASSERT_EQ(s.height, c.height);
      ASSERT_EQ(s.rgba.size(), static_cast<size_t>(s.width) * s.height * 4);
      // Mismatches are counted so that a broken frame reports one failure instead of one per
      // pixel.
      int wrong = 0;
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          // This is (x + 0.5) * 53 / width in whole numbers, rounded down. At width 20, x = 0
          // reads column 53 / 40 = 1 and x = 19 reads 39 * 53 / 40 = 51, so the sample stays
          // inside the canvas.
          const int sx = (2 * x + 1) * 53 / (2 * s.width), sy = (2 * y + 1) * 37 / (2 * s.height);
          wrong += std::memcmp(&s.rgba[(static_cast<size_t>(y) * s.width + x) * 4],
                               &full[i].rgba[(static_cast<size_t>(sy) * 53 + sx) * 4], 4) != 0;
        }
      }
      EXPECT_EQ(wrong, 0) << "frame " << i;
    }
  }
}

// Byte range of frame `index`'s LZW sub-blocks (after the code size byte, terminator included).
std::pair<size_t, size_t> ImageData(const std::vector<uint8_t>& b, int index) {
  // The header and screen descriptor take 13 bytes. The top bit of byte 10 announces a global
  // palette, and its low three bits n give 3 * 2^(n + 1) bytes. For 16 colours n is 3, so 48 bytes
  // follow and the first block starts at 61.
  size_t p = 13 + ((b[10] & 0x80) ? size_t{3} << ((b[10] & 7) + 1) : 0);
  auto skipBlocks = [&] {
    while (p < b.size() && b[p] != 0) p += b[p] + 1;
    // Steps over the zero terminator as well, so the position returned is the start of the next
    // block.
    return ++p;
  };
  for (int frame = 0; p < b.size();) {
    if (b[p] == 0x21) {
      // An extension is its marker and a label byte, followed by the same kind of sub-blocks as
      // pixel data.
      p += 2;
      skipBlocks();
    } else if (b[p] == 0x2C) {
      const uint8_t flags = b[p + 9];
      // The image descriptor is 10 bytes with its flags last; an optional local palette and the
      // code size byte come before the pixel data.
      p += 10 + ((flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0) + 1;
      const size_t start = p;
      const size_t end = skipBlocks();
      if (frame++ == index) return {start, end};
    } else {
      break;
    }
  }
  // Reached when there is no such frame. The callers below do not check for it, so they must ask
  // for a frame the file has.
  return {0, 0};
}

// Frame `index` keeps its records but its pixel data stops at once: clear code, end code.
std::vector<uint8_t> WithEmptyPixelData(std::vector<uint8_t> bytes, int index) {
  auto [start, end] = ImageData(bytes, index);
  // The byte just before the sub-blocks is the LZW code size. The replacement block is written for
  // size 4, hence the check.
  const uint8_t codeSize = bytes[start - 1];
  EXPECT_EQ(codeSize, 4) << "the fixture's 16 colours";
  // Codes of 5 bits, least significant first: clear (16), end (17).
  const uint8_t block[] = {2, 0x30, 0x02, 0};
  // The range includes the old terminator, and the new block brings its own, so the records that
  // follow stay readable. As bits, 16 + (17 << 5) = 0x230, stored low byte first as 30 02 behind a
  // length of 2.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(start), std::begin(block), std::end(block));
  return bytes;
}

std::vector<uint8_t> CutInsideFrame(std::vector<uint8_t> bytes, int index) {
  auto [start, end] = ImageData(bytes, index);
  // The file ends halfway through this frame's pixel data; the frames before it stay whole, and
  // nothing after it is left.
  bytes.resize((start + end) / 2);
  return bytes;
}

GifPlayOptions OnWorker(bool worker) {
  GifPlayOptions options;
  // With a limit of 0 bytes even these small fixtures go to the worker; the default leaves them on
  // the caller's thread.
  if (worker) options.inlineBytes = 0;
  return options;
}

// The frames the animation hands out, in the order it hands them out.
std::vector<int> Play(GifAnimation& animation, int takes, std::vector<Image>* pictures = nullptr) {
  std::vector<int> order;
  // The deadline turns a stalled worker or an animation with nothing to show into a short list
  // that fails the comparison, instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (static_cast<int>(order.size()) < takes && std::chrono::steady_clock::now() < deadline) {
    int index = -1;
    // A null picture means none is available yet, so the loop polls. The picture is copied out
    // because the animation hands over a pointer, not an image of the caller's own.
    if (const Image* picture = animation.TakeNext(&index)) {
      order.push_back(index);
      if (pictures) pictures->push_back(*picture);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return order;
}

// Ready also becomes true when opening failed, so callers still have to check OpenStatus. The
// ASSERT ends this helper and not the test that called it.
void WaitReady(const GifAnimation& animation) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!animation.Ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(animation.Ready());
}

TEST(GifAnimation, PlaysInOrderAndRewindsOnEitherThread) {
  const std::vector<uint8_t> bytes = WanderingGif(53, 37, 5);
  const std::vector<Image> expected = AllPictures(bytes, {});
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "caller's thread");
    GifAnimation animation(bytes, OnWorker(worker));
    EXPECT_EQ(animation.OnWorker(), worker);
    if (!worker) {
      EXPECT_TRUE(animation.Ready()) << "a small GIF is there at once";
    }
    WaitReady(animation);
    ASSERT_TRUE(animation.OpenStatus()) << animation.OpenStatus().error();
    // Hundredths of a second become milliseconds: (2 + i) * 10 for frames 0 to 4.
    EXPECT_EQ(animation.DelaysMs(), (std::vector<int>{20, 30, 40, 50, 60}));
    std::vector<Image> pictures;
    // Twelve takes of five frames are two full passes and two frames more, so the rewind happens
    // twice.
    EXPECT_EQ(Play(animation, 12, &pictures), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}));
    // Pictures from later passes must equal those of the first, which fails if a rewind leaves old
    // canvas content behind.
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].rgba, expected[i % 5].rgba) << "take " << i;
    EXPECT_EQ(animation.TakeWarning(), "");
  }
}

TEST(GifAnimation, FromAFileReadWhereItIsDecoded) {
  const std::vector<uint8_t> bytes = WanderingGif(53, 37, 3);
  // The process id in the name keeps test runs at the same time from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("strata-gif-" + std::to_string(::getpid()) + ".gif");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  struct Case {
    bool worker;
    size_t cap;
    const char* error;  // "" for none
  } cases[] = {{false, 1 << 20, ""}, {true, 1 << 20, ""}, {true, 100, "too large"}, {false, 100, "too large"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.worker ? "worker" : "caller's thread") + " cap " + std::to_string(c.cap));
    GifAnimation animation(file, c.cap, OnWorker(c.worker));
    EXPECT_EQ(animation.OnWorker(), c.worker);
    WaitReady(animation);
    if (*c.error) {
      ASSERT_FALSE(animation.OpenStatus());
      EXPECT_NE(animation.OpenStatus().error().find(c.error), std::string::npos) << animation.OpenStatus().error();
      continue;
    }
    ASSERT_TRUE(animation.OpenStatus()) << animation.OpenStatus().error();
    EXPECT_EQ(Play(animation, 4), (std::vector<int>{0, 1, 2, 0}));
  }
  // There is no wait here: on the caller's thread the result of opening is expected as soon as the
  // constructor returns.
  GifAnimation missing(file.string() + ".gone", 1 << 20, OnWorker(false));
  EXPECT_FALSE(missing.OpenStatus());
  std::filesystem::remove(file);
}

TEST(GifAnimation, DamageKeepsTheFramesBeforeIt) {
  // The list is built from the records, so a cut file has a shorter list, while a frame with
  // intact records but no pixels stays listed and drops out during playback. Damage in the first
  // frame leaves nothing to show and is an error instead of a warning.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t listed;            // frames in the list from the first pass
    std::vector<int> order;   // what two passes and a bit hand out
    const char* warning;      // fragment; "" for none
    const char* error;        // when nothing can be shown
  } cases[] = {
      // Found by the first pass: the list ends before the cut frame.
      {"CutInsideTheThirdFrame", CutInsideFrame(WanderingGif(53, 37, 4), 2), 2, {0, 1, 0, 1, 0}, "after frame 2", ""},
      // Found only when its pixels are decoded: the pass is shortened from then on.
      {"ThirdFrameWithoutPixels", WithEmptyPixelData(WanderingGif(53, 37, 4), 2), 4, {0, 1, 0, 1, 0},
       "frame 2 cannot be decoded", ""},
      {"FirstFrameWithoutPixels", WithEmptyPixelData(WanderingGif(53, 37, 3), 0), 0, {}, "", "no frame that decodes"},
      {"CutInsideTheOnlyFrame", CutInsideFrame(WanderingGif(53, 37, 1), 0), 0, {}, "", "damaged or truncated"},
  };
  for (const auto& c : cases) {
    for (bool worker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (worker ? " on the worker" : ""));
      GifAnimation animation(c.bytes, OnWorker(worker));
      WaitReady(animation);
      if (*c.error) {
        ASSERT_FALSE(animation.OpenStatus());
        EXPECT_NE(animation.OpenStatus().error().find(c.error), std::string::npos) << animation.OpenStatus().error();
        // Taking from an animation that failed to open gives null, and the index pointer may be
        // null here.
        EXPECT_EQ(animation.TakeNext(nullptr), nullptr);
        continue;
      }
      ASSERT_TRUE(animation.OpenStatus()) << animation.OpenStatus().error();
      // The list keeps its length even when playback leaves frames out: four delays are listed for
      // ThirdFrameWithoutPixels although two frames play.
      EXPECT_EQ(animation.DelaysMs().size(), c.listed);
      // Playing has to come before the warning is read, because damaged pixels are noticed when
      // decoding gets to them. Five takes go past the damaged spot and on into the third pass.
      EXPECT_EQ(Play(animation, static_cast<int>(c.order.size())), c.order);
      const std::string warning = animation.TakeWarning();
      EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
      // Taking the warning clears it, and the passes played since the damage was found must not
      // have raised it again.
      EXPECT_EQ(animation.TakeWarning(), "") << "once";
    }
  }
}

TEST(GifAnimation, AHugeCanvasOfTinyFramesIsComposedSmall) {
  // An 8192 x 8192 canvas with four 1 x 1 frames: a file of a few hundred bytes.
  GifFixture f;
  f.width = f.height = 8192;
  f.globalPalette = {{255, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    GifFixtureFrame frame;
    // Offsets 0, 2000, 4000 and 6000 all lie inside the canvas.
    frame.left = frame.top = i * 2000;
    frame.width = frame.height = 1;
    frame.indices = {static_cast<uint8_t>(i % 2)};
    f.frames.push_back(frame);
  }
  const std::vector<uint8_t> bytes = EncodeGif(f);
  ASSERT_LT(bytes.size(), 200u);
  GifPlayOptions options;
  // Composed at full size, the canvas would take 8192 * 8192 * 4 bytes, or 256 MiB. The cap of
  // 2,073,600 pixels allows a square of at most 1440 a side.
  options.limits.maxOutputPixels = 1920 * 1080;
  GifAnimation animation(bytes, options);
  WaitReady(animation);
  ASSERT_TRUE(animation.OpenStatus()) << animation.OpenStatus().error();
  EXPECT_LE(int64_t{animation.Width()} * animation.Height(), 1920 * 1080);
  EXPECT_EQ(animation.Width(), animation.Height());
  // At this scale a single pixel can fall between the sampled ones, but its frame still takes its
  // turn.
  EXPECT_EQ(Play(animation, 4), (std::vector<int>{0, 1, 2, 3}));
}

// There is nothing to compare: the test passes if destroying the animation neither crashes nor
// hangs. The different waits aim to catch the worker at different stages of opening and decoding,
// and the larger, longer GIF gives it more to do.
TEST(GifAnimation, GoesAwayWhileItsWorkerIsBusy) {
  const std::vector<uint8_t> bytes = WanderingGif(640, 360, 30);
  for (int wait : {0, 1, 5}) {
    GifAnimation animation(bytes, OnWorker(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    int index = 0;
    animation.TakeNext(&index);  // whatever is there; the worker goes on to the next
  }
}

}  // namespace
}  // namespace strata::media
