// The scene-free rules of the text layer: line splitting, decoding, text-file endings, folder
// listing, and the overlap search.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>

#include "fixtures/scene_fixture.h"
#include "layers/text_placement.h"
#include "layers/text_rasterizer_measurer.h"
#include "layers/text_sources.h"

namespace strata::layers::text {
namespace {

using Strings = std::vector<std::string>;

// A CRLF pair is one break, while "\n\r" and "\r\r" are two. The area splitter drops zero-length
// pieces but keeps pieces of blanks. In "a\n\n" the first break ends "a" and the second ends an
// empty line, so the file splitter returns two lines and starts no third.
TEST(TextSplitTest, TextAreaDropsEmptyPiecesFileKeepsThem) {
  struct Case {
    const char* name;
    std::string input;
    Strings area;
    Strings file;
  } cases[] = {
      {"word CRLF CRLF word LF", "one\r\n\r\nanother\n", {"one", "another"}, {"one", "", "another"}},
      {"lone CR breaks", "a\rb", {"a", "b"}, {"a", "b"}},
      {"LF then CR is two breaks", "a\n\rb", {"a", "b"}, {"a", "", "b"}},
      {"two CRs", "a\r\rb", {"a", "b"}, {"a", "", "b"}},
      {"blanks stay", "  \n x", {"  ", " x"}, {"  ", " x"}},
      {"final break adds no line", "a\n", {"a"}, {"a"}},
      {"final CRLF adds no line", "a\r\n", {"a"}, {"a"}},
      {"empty line before the end", "a\n\n", {"a"}, {"a", ""}},
      {"only a break", "\n", {}, {""}},
      {"empty", "", {}, {}},
      {"no break", "single", {"single"}, {"single"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitTextArea(c.input).lines, c.area);
    EXPECT_EQ(SplitFileLines(c.input).lines, c.file);
  }
}

TEST(TextSplitTest, LineCountIsCapped) {
  // Each break yields an empty line in file mode, so breaks alone are enough to run past the cap
  // here.
  std::string manyBreaks(kMaxLines * 2, '\n');
  auto file = SplitFileLines(manyBreaks);
  EXPECT_EQ(file.lines.size(), kMaxLines);
  EXPECT_TRUE(file.truncated);
  // The area splitter would drop empty pieces and never reach the cap, so this input needs a word
  // on each line.
  std::string manyWords;
  for (size_t i = 0; i < kMaxLines + 5; ++i) manyWords += "w\n";
  auto area = SplitTextArea(manyWords);
  EXPECT_EQ(area.lines.size(), kMaxLines);
  EXPECT_TRUE(area.truncated);
  EXPECT_FALSE(SplitFileLines("a\nb").truncated);
}

TEST(TextDecodeTest, ByteOrderMarksSelectTheEncoding) {
  using namespace std::string_literals;
  // The s suffix keeps zero bytes inside the literals; a plain literal would end at the first one.
  // The UTF-32 LE mark begins with the UTF-16 LE mark FF FE, so the longer mark has to win. Units
  // that cannot be decoded become U+FFFD and decoding goes on, as the "x" after the lone surrogate
  // shows. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"no mark: as is", "h\xC3\xA9", "h\xC3\xA9"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFhi", "hi"},
      {"UTF-16 LE", "\xFF\xFEh\0\xE9\0"s, "h\xC3\xA9"},
      {"UTF-16 BE", "\xFE\xFF\0h\0\xE9"s, "h\xC3\xA9"},
      {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate", "\xFF\xFE\x3D\xD8x\0"s, "\xEF\xBF\xBDx"},
      {"UTF-16 odd byte", "\xFF\xFEh\0x"s, "h\xEF\xBF\xBD"},
      {"UTF-32 LE", "\xFF\xFE\0\0\x00\xF6\x01\x00"s, "\xF0\x9F\x98\x80"},
      {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0h"s, "h"},
      {"UTF-32 beyond U+10FFFF", "\0\0\xFE\xFF\0\x11\0\0"s, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeToUtf8(c.bytes), c.utf8);
  }
}

// The ending must be the last thing in the path, dot included, so "notestxt" and "notes.txt.bak"
// fail. A name that is nothing but the ending passes.
TEST(TextFormatTest, EndingsAreCaseSensitive) {
  struct Case {
    const char* path;
    bool text;
  } cases[] = {
      {"/a/notes.txt", true}, {"/a/notes.text", true}, {".txt", true},
      {"/a/NOTES.TXT", false}, {"/a/notes.Txt", false}, {"/a/notes.TEXT", false},
      {"/a/notes.txt.bak", false}, {"/a/notestxt", false}, {"/a/notes.md", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTextFormat(c.path), c.text) << c.path;
}

TEST(TextFolderTest, ListsTopLevelFilesOnlyWithFullPaths) {
  strata::testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the listing runs.
  auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };
  touch(dir.path() / "a.txt");
  touch(dir.path() / "b.md");
  // A folder named like a text file shows that the kind of entry decides, not its ending. Neither
  // the folder nor the file inside it may be listed, while b.md is, because the listing does not
  // filter by ending.
  std::filesystem::create_directory(dir.path() / "sub.txt");
  touch(dir.path() / "sub.txt" / "deep.txt");
  auto listed = ListFolderFiles(dir.path().string());
  ASSERT_TRUE(listed.ok()) << listed.error();
  Strings got = *listed;
  // Directory iteration has no guaranteed order, so the result is sorted before comparing.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Strings{(dir.path() / "a.txt").string(), (dir.path() / "b.md").string()}));

  // A path that cannot be listed gives an error, not an empty list, so callers can tell it from an
  // empty folder.
  EXPECT_FALSE(ListFolderFiles((dir.path() / "missing").string()).ok());
  EXPECT_FALSE(ListFolderFiles((dir.path() / "a.txt").string()).ok()) << "a file is not a folder";
}

TEST(TextFolderTest, ReadFileLinesRefusesAddressesAndOversizedFiles) {
  strata::testing::TempDir dir;
  auto big = dir.path() / "big.txt";
  {
    // The enclosing scope closes and flushes the stream before the file is read back.
    std::ofstream out(big, std::ios::binary);
    std::string chunk(1024 * 1024, 'a');
    // The <= writes one chunk more than the limit holds in whole chunks. A limit of 4 MiB would
    // get five 1 MiB chunks, so the file ends up over the limit whatever its value.
    for (std::uintmax_t i = 0; i <= kMaxTextFileBytes / chunk.size(); ++i) out << chunk;
  }
  EXPECT_FALSE(ReadFileLines(big.string()).ok());
  EXPECT_FALSE(ReadFileLines("file://" + big.string()).ok());
  EXPECT_FALSE(ReadFileLines((dir.path() / "missing.txt").string()).ok());
}

// ---- placement --------------------------------------------------------------------------------

TEST(TextPlacementTest, OnlyStrictOverlapCounts) {
  // Rect2 holds the low corner, then width and height, so this one spans 0 to 10 on both axes. A
  // neighbour starting at 10 shares just an edge and does not overlap; one starting at 9.5 does.
  Rect2 base{0, 0, 10, 10};
  struct Case {
    const char* name;
    Rect2 other;
    bool overlaps;
  } cases[] = {
      {"touching on the right", {10, 0, 10, 10}, false},
      {"touching on the left", {-10, 0, 10, 10}, false},
      {"touching on top", {0, 10, 10, 10}, false},
      {"touching below", {0, -10, 10, 10}, false},
      {"touching at a corner", {10, 10, 5, 5}, false},
      {"apart", {20, 20, 5, 5}, false},
      {"a sliver across the right edge", {9.5f, 0, 10, 10}, true},
      {"inside", {2, 2, 2, 2}, true},
      {"around", {-5, -5, 30, 30}, true},
      {"identical", {0, 0, 10, 10}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Overlaps(base, c.other), c.overlaps);
    // The same pair in swapped order must give the same answer.
    EXPECT_EQ(Overlaps(c.other, base), c.overlaps);
  }
}

// Replaces the random position source with a fixed script: the points come out in order, then the
// fallback repeats. The count includes fallback draws, so a test can tell exactly how many
// positions were asked for.
struct ScriptedDraws {
  std::deque<engine::Vec2> points;
  engine::Vec2 fallback{0, 0};
  int count = 0;
  std::function<engine::Vec2()> Fn() {
    // The function holds a pointer to this object, which must stay alive and in place while the
    // function is in use.
    return [this] {
      ++count;
      if (points.empty()) return fallback;
      auto p = points.front();
      points.pop_front();
      return p;
    };
  }
};

TEST(TextPlacementTest, TouchingRectangleIsAccepted) {
  std::vector<Rect2> occupied{CenteredRect(0, 0, 100, 20)};
  ScriptedDraws draws;
  draws.points = {{100, 0}};  // a 100 x 20 rectangle whose left edge meets the first one's right
  // The occupied rectangle spans x from -50 to 50 and the candidate from 50 to 150, so they share
  // the edge at 50. The arguments are the size, the number of tested attempts, the occupied list,
  // no blocked zone, and the draw source.
  auto p = PlaceWithoutOverlap(100, 20, 50, occupied, std::nullopt, draws.Fn());
  EXPECT_TRUE(p.recorded);
  EXPECT_EQ(p.position, (engine::Vec2{100, 0}));
  EXPECT_EQ(p.failedAttempts, 0);
  EXPECT_EQ(draws.count, 1);
  ASSERT_EQ(occupied.size(), 2u);
  // Positions are centres but recorded rectangles start at the low corner: 100 - 50 = 50 and 0 -
  // 10 = -10.
  EXPECT_EQ(occupied[1], (Rect2{50, -10, 100, 20}));
}

TEST(TextPlacementTest, FiftyFailuresPlaceTheNextDrawUntested) {
  struct Case {
    const char* name;
    int overlappingDraws;  // draws that land on the occupied rectangle before a free one
    bool recorded;
    int failed;
    int drawn;
  } cases[] = {
      {"free at once", 0, true, 0, 1},
      {"free at the 50th candidate", 49, true, 49, 50},
      {"50 failures: the 51st draw, untested", 50, false, 50, 51},
      {"more overlaps than attempts", 80, false, 50, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rect2> occupied{CenteredRect(0, 0, 100, 100)};
    ScriptedDraws draws;
    // A 10 x 10 rectangle centred on (1, 1) spans -4 to 6, well inside the occupied -50 to 50.
    for (int i = 0; i < c.overlappingDraws; ++i) draws.points.push_back({1, 1});
    // The free position; when all 50 tests failed this is where the object goes untested,
    // whether or not it would overlap.
    draws.points.push_back({500, 500});
    // The fallback overlaps too and differs from both scripted points, so a draw beyond the script
    // would show up in the position.
    draws.fallback = {2, 2};
    auto p = PlaceWithoutOverlap(10, 10, 50, occupied, std::nullopt, draws.Fn());
    EXPECT_EQ(p.recorded, c.recorded);
    EXPECT_EQ(p.failedAttempts, c.failed);
    EXPECT_EQ(draws.count, c.drawn);
    // An untested placement is not added to the list, so later objects are not kept away from it.
    EXPECT_EQ(occupied.size(), c.recorded ? 2u : 1u);
    // With 50 overlapping draws the 51st is the free point. With 80 the 51st is still (1, 1), and
    // it is used although it overlaps.
    engine::Vec2 expected = c.overlappingDraws <= 50 ? engine::Vec2{500, 500} : engine::Vec2{1, 1};
    EXPECT_EQ(p.position, expected);
  }
}

TEST(TextPlacementTest, BlockedZoneCountsAsOccupiedButIsNotRecorded) {
  Rect2 zone = CentralZone(1920, 1080);
  // The zone is a third of the canvas in each direction, centred on the origin: 1920 / 3 = 640 and
  // 1080 / 3 = 360.
  EXPECT_EQ(zone, (Rect2{-320, -180, 640, 360}));
  std::vector<Rect2> occupied;
  ScriptedDraws draws;
  // The rectangle is 100 wide and the zone ends at x = 320. Centred on 300 it spans 250 to 350 and
  // crosses that edge; centred on 370 it starts at 320 and touches it.
  draws.points = {{0, 0}, {300, 0}, {370, 0}};  // inside, overlapping the edge, touching the edge
  auto p = PlaceWithoutOverlap(100, 20, 50, occupied, zone, draws.Fn());
  EXPECT_TRUE(p.recorded);
  EXPECT_EQ(p.position, (engine::Vec2{370, 0}));
  EXPECT_EQ(p.failedAttempts, 2);
  // The list holds the placed rectangle alone; the zone is tested on each call but never appended.
  EXPECT_EQ(occupied.size(), 1u);
}

}  // namespace
}  // namespace strata::layers::text

// The program's measurer: sizes come from the rasteriser the label cache draws with.
namespace strata::layers {
namespace {

TEST(RasterizerTextMeasurerTest, MeasuresLikeTheDrawnLabel) {
  auto created = render::TextRasterizer::Create();
  ASSERT_TRUE(created.ok()) << created.error();
  RasterizerTextMeasurer measurer(**created);
  auto shortText = measurer.Measure("ab", 20, 0);
  auto longText = measurer.Measure("abababab", 20, 0);
  auto bigger = measurer.Measure("ab", 40, 0);
  EXPECT_GT(shortText.x, 0);
  // Four times the letters should be about four times as wide; the factor 3 leaves room for
  // spacing and rounding. The height check below uses 1.5 for a doubled size for the same reason.
  EXPECT_GT(longText.x, shortText.x * 3);
  EXPECT_GT(bigger.y, shortText.y * 1.5f);
  EXPECT_EQ(measurer.Measure("ab", 20, 0), shortText) << "cached answers match";
  EXPECT_EQ(measurer.Measure("", 20, 0), (engine::Vec2{0, 0}));
  // A size that is not a number measures as zero instead of reaching the caller as NaN.
  EXPECT_EQ(measurer.Measure("ab", std::nanf(""), 0), (engine::Vec2{0, 0}));
}

}  // namespace
}  // namespace strata::layers
