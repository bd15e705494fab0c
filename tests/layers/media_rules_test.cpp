// The media layer's pure rules: kinds, GIF delays, layout geometry, folder forms, WebP sniffing.
#include "layers/media_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strata::layers::media_rules {
namespace {

// Image endings match in any letter case, while GIF, video and audio endings match in lower case:
// A.PNG is an image, but D.GIF, E.MP4 and g.MP3 belong to no kind, and IsMediaFile leaves them
// out.
TEST(MediaKindsTest, EndingsAndLetterCase) {
  struct Case {
    const char* path;
    bool image, webp, gif, video, audio;
  } cases[] = {
      {"/m/a.jpg", true, false, false, false, false},
      {"/m/A.PNG", true, false, false, false, false},
      {"/m/b.Tga", true, false, false, false, false},
      {"/m/c.WEBP", true, true, false, false, false},
      {"/m/d.gif", false, false, true, false, false},
      {"/m/D.GIF", false, false, false, false, false},
      {"/m/e.mp4", false, false, false, true, false},
      {"/m/E.MP4", false, false, false, false, false},
      {"/m/f.webm", false, false, false, true, false},
      {"/m/g.mp3", false, false, false, false, true},
      {"/m/g.MP3", false, false, false, false, false},
      {"/m/h.aif", false, false, false, false, true},
      {"/m/notes.txt", false, false, false, false, false},
      {"https://x.test/pic.jpeg", true, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsImageFormat(c.path), c.image) << c.path;
    EXPECT_EQ(IsWebPFormat(c.path), c.webp) << c.path;
    EXPECT_EQ(IsAnimatedFormat(c.path), c.gif) << c.path;
    EXPECT_EQ(IsVideoFormat(c.path), c.video) << c.path;
    EXPECT_EQ(IsAudioFormat(c.path), c.audio) << c.path;
    // WebP is missing from this sum because a WebP file already counts as an image, as the c.WEBP
    // row shows.
    EXPECT_EQ(IsMediaFile(c.path), c.image || c.gif || c.video || c.audio) << c.path;
  }
  EXPECT_TRUE(IsSAFContentUri("content://com.android/tree/x"));
  EXPECT_FALSE(IsSAFContentUri("Content://x"));
}

// In the first row frame 0 has no delay and none before it, so it gets 0.1. 50 ms gives 0.05,
// which frame 2 takes over. 800 ms is cut to 0.5, and frame 4 inherits the cut value, not 0.8.
// hasCustomDelay marks frames with a delay of their own, not those that inherited one.
TEST(GifDelaysTest, FileDelaysAreClampedAndCarriedForward) {
  // Input is in milliseconds, results are in seconds, and a frame's own delay is held within 0.02
  // to 0.5. With no delays at all, four frames give 1 / 8 = 0.125, while six would give 0.083 and
  // are raised to 0.1.
  struct Case {
    std::vector<int> ms;
    std::vector<float> delays;
    std::vector<bool> custom;
  } cases[] = {
      // 0, 5, 0, 80, 0 hundredths of a second
      {{0, 50, 0, 800, 0}, {0.1f, 0.05f, 0.05f, 0.5f, 0.5f}, {false, true, false, true, false}},
      {{10, 10}, {0.02f, 0.02f}, {true, true}},     // 1 hundredth: the lower bound
      {{2000}, {0.5f}, {true}},                      // 2 s shows for 0.5 s
      {{0}, {0.5f}, {false}},                        // no delays: 1 / (2n), at least 0.1
      {{0, 0}, {0.25f, 0.25f}, {false, false}},
      {{0, 0, 0}, {1 / 6.0f, 1 / 6.0f, 1 / 6.0f}, {false, false, false}},
      {{0, 0, 0, 0}, {0.125f, 0.125f, 0.125f, 0.125f}, {false, false, false, false}},
      {{0, 0, 0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {false, false, false, false, false, false}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    auto got = FrameDelays(c.ms);
    // Ends the test on a mismatch, since the loop below uses got's size to index the expected
    // lists.
    ASSERT_EQ(got.size(), c.delays.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].frameDelay, c.delays[i], 1e-6) << "frame " << i;
      EXPECT_EQ(got[i].hasCustomDelay, c.custom[i]) << "frame " << i;
    }
  }
  // The rows sit on both sides of each step: 0.5 up to two frames, 0.2 from three to five, 0.1
  // from six.
  struct R {
    size_t n;
    float d;
  } routine[] = {{1, 0.5f}, {2, 0.5f}, {3, 0.2f}, {5, 0.2f}, {6, 0.1f}, {100, 0.1f}};
  for (auto r : routine) EXPECT_FLOAT_EQ(RoutineDelay(r.n), r.d) << r.n;
}

TEST(GifDelaysTest, DownscaleKeepsTheAspectAndRoundsHalvesToEven) {
  // The longer side becomes max and the other follows the aspect. A max of 0 sets no limit, and a
  // picture smaller than max is not enlarged. A side may come out as 0 and is not raised to 1, so
  // callers have to expect that.
  struct Case {
    int w, h, max, ew, eh;
  } cases[] = {
      {1000, 500, 0, 1000, 500}, {1000, 500, 2000, 1000, 500}, {1000, 500, 100, 100, 50},
      {500, 1000, 100, 50, 100}, {300, 300, 100, 100, 100},    {5, 2, 1, 1, 0},  // 0.4 -> 0
      {7, 2, 3, 3, 1},  // 3 / 3.5 = 0.857 -> 1
      {2, 5, 1, 0, 1},
  };
  for (auto c : cases) EXPECT_EQ(DownscaledSize(c.w, c.h, c.max), std::make_pair(c.ew, c.eh)) << c.w << "x" << c.h;
}

TEST(PictureLayoutTest, ResizeModesAgainstTheCanvas) {
  // 1000x500 on 800x600 has scale factors 0.8 and 1.2: Fit takes the smaller, giving 800x400, and
  // Fill the larger, giving 1200x600, which is wider than the canvas. Stretch reports a size of 0
  // and leaves the sizing to its flag.
  struct Case {
    ResizeType type;
    float W, H;
    int w, h;
    bool stretch;
    float ew, eh;
  } cases[] = {
      {ResizeType::Fit, 800, 600, 1000, 500, false, 800, 400},
      {ResizeType::Fill, 800, 600, 1000, 500, false, 1200, 600},
      {ResizeType::ActualSize, 800, 600, 1000, 500, false, 1000, 500},
      {ResizeType::Stretch, 800, 600, 1000, 500, true, 0, 0},
      {ResizeType::Fit, 800, 600, 400, 300, false, 800, 600},  // same aspect
      {ResizeType::Fill, 800, 600, 400, 300, false, 800, 600},
      {ResizeType::Fit, 800, 600, 300, 1000, false, 180, 600},
      {ResizeType::Fill, 800, 600, 300, 1000, false, 800, 2666.6667f},
  };
  for (const auto& c : cases) {
    auto got = ComputeLayout(c.type, c.W, c.H, c.w, c.h);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->stretch, c.stretch);
    EXPECT_NEAR(got->size.x, c.ew, 1e-3);
    EXPECT_NEAR(got->size.y, c.eh, 1e-3);
  }
  // Sizes of 0 would divide by zero: nothing to lay out.
  EXPECT_FALSE(ComputeLayout(ResizeType::Fit, 800, 0, 10, 10));
  EXPECT_FALSE(ComputeLayout(ResizeType::Fill, 800, 600, 0, 0));
  // ActualSize needs no scale factor, yet a picture without height is refused as well.
  EXPECT_FALSE(ComputeLayout(ResizeType::ActualSize, 800, 600, 10, 0));
  // A value without a layout rule gives an empty result, not a default layout.
  EXPECT_FALSE(ComputeLayout(static_cast<ResizeType>(9), 800, 600, 10, 10));
}

TEST(MediaFolderTest, RelativeAndAbsoluteForms) {
  struct Case {
    const char* saveFile;
    const char* folder;
    const char* stored;
  } cases[] = {
      {"/sdcard/Themes/Saves/set.es3", "/sdcard/Themes/Forest/Images", "../Forest/Images"},
      {"/sdcard/Themes/Saves/set.es3", "/sdcard/Themes/Forest Images", "../Forest Images"},
      {"/sdcard/Themes/Saves/set.es3", "/sdcard/Themes/Saves/Mine", "Mine"},
      {"/home/u/sets/a.es3", "/home/u/media/100%25 real", "../media/100%25 real"},  // no decoding
      {"/home/u/sets/a.es3", "/home/u/a/./b/../c", "../a/c"},
      {"/home/u/sets/a.es3", "https://x.test/media", "https://x.test/media"},
      {"/home/u/sets/a.es3", "content://tree/primary%3AThemes", "content://tree/primary%3AThemes"},
  };
  // MakeRelativePath takes the folder of the save file, but MakeAbsolutePath takes the save file
  // itself; mixing them up would shift the result by one level.
  for (const auto& c : cases) {
    std::string error;
    auto folderOfFile = std::filesystem::path(c.saveFile).parent_path().string();
    auto stored = MakeRelativePath(folderOfFile, c.folder, &error);
    EXPECT_EQ(stored, c.stored) << c.folder;
    EXPECT_TRUE(error.empty()) << error;
    auto back = MakeAbsolutePath(c.saveFile, stored);
    // Paths that start with a slash come back normalised: /home/u/a/./b/../c is stored as ../a/c
    // and returns as /home/u/a/c. Addresses with a scheme have to return letter for letter.
    std::string expectedBack = std::string(c.folder).rfind("/", 0) == 0
                                   ? std::filesystem::path(c.folder).lexically_normal().string()
                                   : c.folder;
    EXPECT_EQ(back, expectedBack) << c.folder;
  }
  std::string error;
  // A folder that is not absolute comes back as given, and the error text reports it.
  EXPECT_EQ(MakeRelativePath("/home/u/sets", "relative/dir", &error), "relative/dir");
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(MakeRelativePath("/home/u/sets", "", nullptr), "");
  // A moved layer set finds folders stored relative to it in their new place.
  EXPECT_EQ(MakeAbsolutePath("/mnt/usb/Themes/Saves/set.es3", "../Forest/Images"), "/mnt/usb/Themes/Forest/Images");
  EXPECT_EQ(MakeAbsolutePath("/a/Saves/set.es3", "/abs/dir"), "/abs/dir");
}

TEST(WebPSniffTest, AnimChunkAnywhere) {
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // The search is for the four letters alone, without regard to chunk structure, so "ANIMATED" in
  // plain text counts. In "ANIM" the match is at 0 and size - 4 is 0, so it fails; in "ANIMx" 0 is
  // below 1 and it passes. Empty data has to give false too, though size - 4 would wrap around in
  // unsigned arithmetic.
  struct Case {
    std::string data;
    bool animated;
  } cases[] = {
      {"", false}, {"ANIM", false}, {"xANIM", false},  // p must be below size - 4
      {"ANIMx", true}, {"RIFF....WEBPVP8X....ANIM....", true}, {"RIFF....WEBPVP8 ....", false},
      {"meta: ANIMATED text", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAnimatedWebP(bytes(c.data)), c.animated) << c.data;
}

}  // namespace
}  // namespace strata::layers::media_rules
