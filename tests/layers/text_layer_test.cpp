// The text layer in a Viewer-like scene on the manual clock: sources, line orders, placement,
// refresh timing, lifecycle and copies, the clamps on outside values, and the speech seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <random>
#include <set>

#include "fixtures/layer_fixture.h"
#include "layers/text_backends.h"
#include "layers/text_layer.h"

namespace strata::layers {
namespace {

using base::LogLevel;
using engine::GameObject;
using engine::TextLabel;
using engine::Vec2;
using Strings = std::vector<std::string>;

// Seeded draws, with queued values served first and a count of every draw.
class TestRandom final : public engine::Random {
 public:
  // Served front first by Unit. Once the queue is empty the seeded generator takes over, so values
  // a test queues but doesn't use up go to whatever draws next.
  std::deque<double> units;
  std::deque<int> indices;
  // Counts calls to Unit, whether served from the queue or generated. Index leaves it alone, so
  // tests that count draws see sizes, positions and opacities but not line picks.
  int unitDraws = 0;

 protected:
  double Unit() override {
    ++unitDraws;
    if (!units.empty()) {
      double u = units.front();
      units.pop_front();
      return u;
    }
    return std::uniform_real_distribution<double>(0, 1)(gen_);
  }
  // A queued index is folded into 0..n-1, negatives included: -1 with n = 3 gives (-1 + 3) % 3 =
  // 2. n must be positive, since both the modulo and the distribution need a non-empty range.
  int Index(int n) override {
    if (!indices.empty()) {
      int i = indices.front();
      indices.pop_front();
      return ((i % n) + n) % n;
    }
    return std::uniform_int_distribution<int>(0, n - 1)(gen_);
  }

 private:
  // The fixed seed gives each test the same sequence on every run of one standard library.
  // Distributions may map that sequence differently elsewhere, so tests that need exact values
  // queue them.
  std::mt19937 gen_{7};
};

// The stand-in measurer: half the font size per character, 1.2 font sizes tall.
class FakeMeasurer final : public TextMeasurer {
 public:
  // Size counts bytes, not characters, so a two-byte UTF-8 letter is twice as wide as an ASCII
  // one. The last parameter is ignored: text is measured as one unwrapped line.
  Vec2 Measure(std::string_view utf8, float fontSize, float) override {
    return {static_cast<float>(utf8.size()) * fontSize * 0.5f, fontSize * 1.2f};
  }
};

// Records each call in order, with its volume, so that tests can check both which lines were
// spoken and how often.
class FakeSpeaker final : public TextSpeaker {
 public:
  std::vector<std::pair<std::string, float>> spoken;
  void Speak(const std::string& line, float volume) override { spoken.emplace_back(line, volume); }
};

// Opens the cycle operations that only a subclass may call.
class CyclingTextLayer : public TextLayer {
  STRATA_COMPONENT(CyclingTextLayer)
 public:
  using TextLayer::StartCycle;
  using TextLayer::StopCycle;
};

// Adds a seeded random source, the two fakes and a label template to the layer scene. The fakes
// are only members here: a test that wants one must hand it to the scene's Backends itself, so the
// other tests run without measured text or speech.
class TextLayerTest : public strata::testing::LayerSceneFixture {
 protected:
  TextLayerTest() {
    // The scene is made here because it has to draw from this fixture's own rng. It keeps that
    // address, which ties the lifetime of the scene to the members below.
    scene = std::make_unique<engine::Scene>(
        "Viewer", engine::SceneServices{&clock, &input, &rng, &prefs, &paths});
    engine::Scene::SetCurrent(scene.get());
    BuildScene();
    auto* t = Templates().CreateObject("TextObject");
    t->AddComponent<engine::RectTransform>()->sizeDelta = {300, 80};
    t->AddComponent<TextLabel>()->fontSize = 20;
    textTemplate = engine::Ref<GameObject>(t);
  }
  // The scene points at rng and possibly at the fakes. Those members die before the base class
  // does, so the scene has to go first, while what it points at still exists.
  ~TextLayerTest() override { scene.reset(); }

  // Sets the fields directly and doesn't run a frame, so the layer hasn't started on return.
  // Callers can still change fields before FirstFrame starts it, or use it unstarted. T lets a
  // test add a subclass.
  template <typename T = TextLayer>
  T* AddTextLayer(const std::string& name, TextInputType input = TextInputType::TextArea,
                  std::string text = "L0\nL1\nL2") {
    auto* obj = scene->CreateObject(name, container);
    auto* l = obj->AddComponent<T>();
    l->SetLayerName(name);
    l->_textObjectPrefab = textTemplate;
    l->_textInputType = input;
    l->_inputText = std::move(text);
    l->_textColor = {1, 0.5f, 0.25f, 1};
    l->_outlineColor = {0, 0, 0, 1};
    return l;
  }

  // Started (the start leaves it off) and then switched on.
  TextLayer* EnabledLayer(const std::string& name, int texts, TextLinesOrder order = TextLinesOrder::Ascending) {
    // Count, order and durations are set before the start, so the enable already works with them.
    // That enable also plays a first refresh: on return the texts are filled and the line cursor
    // has moved, which is why tests that expect certain lines set _currentLine again.
    auto* l = AddTextLayer(name);
    l->_concurrentTexts = texts;
    l->_lineOrder = order;
    l->_minDuration = l->_maxDuration = 100;  // no timed refresh unless a test wants one
    FirstFrame();
    l->SetLayerEnabled(true);
    return l;
  }

  // One string per text object, in the layer's own order. Each object must carry a TextLabel,
  // because the pointer is used unchecked.
  static Strings Shown(const TextLayer* l) {
    Strings out;
    for (auto* o : l->TextObjects()) out.push_back(o->GetComponent<TextLabel>()->text);
    return out;
  }
  // Children already marked for destruction can still be in the list until a frame has passed.
  // They are left out, so the count means what will remain.
  static size_t LiveChildren(const GameObject* o) {
    size_t n = 0;
    for (auto& c : o->Children()) n += c->BeingDestroyed() ? 0 : 1;
    return n;
  }
  // Binary mode keeps "\r\n" and zero bytes exactly as given on every platform. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before the path is
  // returned.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    auto p = temp.path() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Index 4 is the plane the tests expect for Top and 0 the one for Bottom. The index isn't
  // checked, so it must lie within the settings' list.
  GameObject* Plane(int i) const { return settings->_layerPosiitons[static_cast<size_t>(i)].get(); }

  TestRandom rng;
  FakeMeasurer measurer;
  FakeSpeaker speaker;
  engine::Ref<GameObject> textTemplate;
};

// ---- line orders --------------------------------------------------------------------------------

TEST_F(TextLayerTest, OrderedModesWalkTheLinesAcrossRefreshes) {
  // With three lines and two texts the ascending cursor goes 0, 1, then 2 and round to 0, then 1,
  // 2: a refresh carries on where the last one stopped, even in the middle of a wrap. Descending
  // shows the line at the cursor before stepping down, so from 0 it shows L0 and then wraps to L2.
  struct Case {
    const char* name;
    TextLinesOrder order;
    int texts;
    std::vector<Strings> refreshes;
  } cases[] = {
      {"ascending, two texts", TextLinesOrder::Ascending, 2, {{"L0", "L1"}, {"L2", "L0"}, {"L1", "L2"}}},
      {"descending, one text", TextLinesOrder::Decending, 1, {{"L0"}, {"L2"}, {"L1"}, {"L0"}, {"L2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* l = EnabledLayer(c.name, c.texts, c.order);
    // Enabling has already shown lines and moved the cursor, so it is put back to make the first
    // expected refresh start at L0.
    l->_currentLine = 0;
    for (const auto& expected : c.refreshes) {
      l->PlayText();
      EXPECT_EQ(Shown(l), expected);
    }
  }
}

TEST_F(TextLayerTest, RandomOrderDrawsAnIndexPerTextAndCursorOutOfRangeIsClamped) {
  auto* l = EnabledLayer("R", 3, TextLinesOrder::Random);
  // One queued index per text, taken in the order of the text objects.
  rng.indices = {2, 0, 1};
  l->PlayText();
  EXPECT_EQ(Shown(l), (Strings{"L2", "L0", "L1"}));

  l->_lineOrder = TextLinesOrder::Ascending;
  // With three lines, 99 is clamped to the last index, 2. Ascending then shows L2, wraps to L0 and
  // goes on to L1.
  l->_currentLine = 99;  // e.g. left over from a longer source
  l->PlayText();
  EXPECT_EQ(Shown(l), (Strings{"L2", "L0", "L1"}));
  l->_lineOrder = TextLinesOrder::Decending;
  // A negative cursor is clamped to 0. Descending shows L0, wraps to L2 and steps down to L1.
  l->_currentLine = -7;
  l->PlayText();
  EXPECT_EQ(Shown(l), (Strings{"L0", "L2", "L1"}));
}

// ---- sources ------------------------------------------------------------------------------------

TEST_F(TextLayerTest, TextAreaAndFileSplitTheSameBytesDifferently) {
  // Holds a Windows line end, a blank line and a closing newline. The text area drops the blank
  // line, while the file keeps it as an empty line. Neither source makes an extra line out of the
  // closing newline, and neither leaves a carriage return on "one".
  const std::string bytes = "one\r\n\r\nanother\n";
  auto* area = AddTextLayer("Area", TextInputType::TextArea, bytes);
  area->LoadTexts();
  EXPECT_EQ(area->LinesList(), (Strings{"one", "another"}));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Loaded 2 lines from text area"));

  auto* file = AddTextLayer("File", TextInputType::SpecificFile);
  file->_path = WriteFile("lines.txt", bytes);
  file->LoadTexts();
  EXPECT_EQ(file->LinesList(), (Strings{"one", "", "another"}));
  EXPECT_EQ(file->FileList(), (Strings{file->_path}));
}

TEST_F(TextLayerTest, FileSourceFailuresAreLogged) {
  // The first two files do hold lines, so it is their extension that rules them out; the match is
  // case-sensitive. All four failures end in the same single warning.
  struct Case {
    const char* name;
    std::string path;
    const char* warning;
  } cases[] = {
      {"other extension", WriteFile("notes.md", "a\nb\n"), "No Text Lines found in this file."},
      {"capital extension", WriteFile("NOTES.TXT", "a\nb\n"), "No Text Lines found in this file."},
      {"missing file", (temp.path() / "missing.txt").string(), "No Text Lines found in this file."},
      {"empty file", WriteFile("empty.txt", ""), "No Text Lines found in this file."},
  };
  auto* l = AddTextLayer("F", TextInputType::SpecificFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One layer serves all cases, so the log is emptied each time to make the count of 1 belong to
    // this load alone.
    log.Clear();
    l->_path = c.path;
    l->LoadTexts();
    EXPECT_TRUE(l->LinesList().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning, c.warning), 1);
  }
  log.Clear();
  l->_textInputType = TextInputType::TextArea;
  l->_inputText.clear();
  l->LoadTexts();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Text area is empty"));
}

TEST_F(TextLayerTest, UnicodeFileIsDecoded) {
  auto* l = AddTextLayer("U", TextInputType::SpecificFile);
  // The explicit length of 10 is needed because the data holds zero bytes; built from the bare
  // literal, the string would end at the first one. The bytes are a little-endian UTF-16 mark and
  // four two-byte units, which come out as UTF-8, so the one accented letter becomes two bytes.
  l->_path = WriteFile("utf16.txt", std::string("\xFF\xFEh\0\xE9\0\n\0x\0", 10));
  l->LoadTexts();
  EXPECT_EQ(l->LinesList(), (Strings{"h\xC3\xA9", "x"}));
}

TEST_F(TextLayerTest, FolderKeepsCaseSensitiveTextFilesAndDrawsOneFilePerLoad) {
  WriteFile("folder/a.txt", "from a\n");
  WriteFile("folder/b.text", "from b\n");
  WriteFile("folder/C.TXT", "no\n");
  WriteFile("folder/d.Text", "no\n");
  WriteFile("folder/e.md", "no\n");
  // Here sub.txt is a directory. It must not be listed for its matching name, nor may the text
  // file inside it be found, so the search takes plain files of the top level only.
  WriteFile("folder/sub.txt/deep.txt", "no\n");
  auto* l = AddTextLayer("Folder", TextInputType::RandomFileInFolder);
  l->_path = (temp.path() / "folder").string();
  l->LoadTexts();
  Strings files = l->FileList();
  // Directory listings come in no fixed order, so a sorted copy is compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Strings{(temp.path() / "folder/a.txt").string(), (temp.path() / "folder/b.text").string()}));

  for (int pick : {0, 1, 1, 0}) {
    // Replaces the queue, so the one index drawn by this load is the file to read.
    rng.indices = {pick};
    l->LoadTexts();
    ASSERT_EQ(l->_currentFile, pick);
    // The layer's list is unsorted, so the expected line follows from the name at the picked index
    // and not from the index itself.
    const std::string& chosen = l->FileList()[static_cast<size_t>(pick)];
    EXPECT_EQ(l->LinesList(), (Strings{chosen.ends_with("a.txt") ? "from a" : "from b"}));
  }
}

TEST_F(TextLayerTest, MissingOrEmptyFolderIsAnError) {
  WriteFile("only_md/x.md", "x\n");
  // One folder doesn't exist and the other holds only a file with an unaccepted extension. Both
  // give the same result: no files, no lines, an error from the search and a warning from the
  // read.
  for (auto path : {temp.path() / "nowhere", temp.path() / "only_md"}) {
    SCOPED_TRACE(path.string());
    log.Clear();
    auto* l = AddTextLayer("Folder", TextInputType::RandomFileInFolder);
    l->_path = path.string();
    l->LoadTexts();
    EXPECT_TRUE(l->FileList().empty());
    EXPECT_TRUE(l->LinesList().empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No Text Files found in the folder or path specified."));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "No files available to read."));
  }
}

TEST_F(TextLayerTest, EmptyFileSourceIsReadAgainAtEachLineAndShowsEmptyText) {
  auto* l = AddTextLayer("F", TextInputType::SpecificFile);
  l->_path = (temp.path() / "later.txt").string();
  l->_concurrentTexts = 2;
  FirstFrame();
  l->SetLayerEnabled(true);
  // There are still two text objects although there is no line to show. A source without lines
  // blanks the texts and doesn't remove them.
  EXPECT_EQ(Shown(l), (Strings{"", ""}));
  // The file appears: the next refresh reads it, once, because the lines are then kept.
  WriteFile("later.txt", "now\n");
  // The failed reads before this point have logged warnings, so the log is cleared to judge the
  // next refresh alone.
  log.Clear();
  l->PlayText();
  EXPECT_EQ(Shown(l), (Strings{"now", "now"}));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "No Text Lines found"));
}

// ---- placement ----------------------------------------------------------------------------------

// The rectangles a refresh recorded, checked pairwise.
void ExpectNoOverlaps(const std::vector<text::Rect2>& rects) {
  // j starts after i, so each pair is checked once and no rectangle is compared with itself. Empty
  // and single-entry lists pass.
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j)
      EXPECT_FALSE(text::Overlaps(rects[i], rects[j])) << i << " and " << j;
}

TEST_F(TextLayerTest, RandomPlacementRecordsNonOverlappingRectangles) {
  auto* l = EnabledLayer("P", 12, TextLinesOrder::Random);
  for (int refresh = 0; refresh < 20; ++refresh) {
    l->PlayText();
    auto objects = l->TextObjects();
    ASSERT_EQ(objects.size(), 12u);
    ExpectNoOverlaps(l->OccupiedSpaces());
    // Each recorded rectangle is centred on its object, sized like it.
    for (auto& r : l->OccupiedSpaces()) {
      // A recorded rectangle holds no link to its object, so the two are matched by centre and
      // size, with a small tolerance for float rounding. The search runs from rectangles to
      // objects because a text that found no free place has no rectangle.
      auto it = std::find_if(objects.begin(), objects.end(), [&](GameObject* o) {
        auto* rt = o->GetComponent<engine::RectTransform>();
        return std::abs(rt->anchoredPosition.x - (r.left + r.width / 2)) < 1e-3f &&
               std::abs(rt->anchoredPosition.y - (r.bottom + r.height / 2)) < 1e-3f &&
               std::abs(rt->sizeDelta.x - r.width) < 1e-3f && std::abs(rt->sizeDelta.y - r.height) < 1e-3f;
      });
      EXPECT_NE(it, objects.end());
    }
    for (auto* o : objects) {
      auto* rt = o->GetComponent<engine::RectTransform>();
      // The layer's default ranges: width 75 to 2000, height 20 to 500, and centres at most 800
      // from the middle on either axis.
      EXPECT_GE(rt->sizeDelta.x, 75);
      EXPECT_LE(rt->sizeDelta.x, 2000);
      EXPECT_GE(rt->sizeDelta.y, 20);
      EXPECT_LE(rt->sizeDelta.y, 500);
      EXPECT_LE(std::abs(rt->anchoredPosition.x), 800);
      EXPECT_LE(std::abs(rt->anchoredPosition.y), 800);
    }
  }
}

TEST_F(TextLayerTest, MeasuredTextWiderThanItsRectangleWidensTheFootprint) {
  scene->Backends().Provide<TextMeasurer>(&measurer);
  auto* l = EnabledLayer("M", 1);
  l->_inputText = "abcdefghij";  // 10 characters at font size 20: 100 x 24
  // The enable loaded the earlier text, so the changed field has no effect on the lines until they
  // are loaded again.
  l->LoadTexts();
  l->minWidth = l->maxWidth = 50;
  l->minHeight = l->maxHeight = 30;
  l->PlayText();
  ASSERT_EQ(l->OccupiedSpaces().size(), 1u);
  // Each axis takes the larger of rectangle and measured text: max(50, 100) = 100 for the width
  // and max(30, 24) = 30 for the height.
  EXPECT_FLOAT_EQ(l->OccupiedSpaces()[0].width, 100);
  EXPECT_FLOAT_EQ(l->OccupiedSpaces()[0].height, 30);
}

TEST_F(TextLayerTest, TouchingTextsAreAcceptedAndFiftyFailuresPlaceUntested) {
  auto* l = EnabledLayer("T", 2);
  l->minWidth = l->maxWidth = 100;
  l->minHeight = l->maxHeight = 20;
  // With this range a unit draw u becomes -800 + 1600 * u, so 0.5 gives 0 and 0.5625 gives 100.
  l->minX = -800, l->maxX = 800, l->minY = -800, l->maxY = 800;
  // Draws in order: width, height, then x, y per candidate, then the opacity.
  // First text at (0, 0); the second at (100, 0), touching its right edge.
  rng.units = {0, 0, 0.5, 0.5, 0.5, 0, 0, 0.5625, 0.5, 0.5};
  l->PlayText();
  auto objects = l->TextObjects();
  // Both texts are 100 wide, so the first ends at x = 50 and the second begins there. A shared
  // edge isn't an overlap, so the first candidate is accepted and both rectangles are recorded.
  EXPECT_EQ(objects[1]->GetComponent<engine::RectTransform>()->anchoredPosition, (Vec2{100, 0}));
  EXPECT_EQ(l->OccupiedSpaces().size(), 2u);

  // A box of positions no wider than one point: every candidate of the second text falls on
  // the first; after 50 failures it goes to the 51st position untested and is not recorded.
  l->minX = l->maxX = 0;
  l->minY = l->maxY = 0;
  // Only the draws of the next refresh should count; the enable and the refresh above have drawn
  // as well.
  rng.unitDraws = 0;
  l->PlayText();
  // The first text takes 2 size draws, 2 for its position and 1 for opacity, 5 in all. The second
  // takes 2, then 50 failed and 1 untested position at 2 each, then 1, which is 105. The total of
  // 110 also shows that equal bounds still use up a draw.
  EXPECT_EQ(rng.unitDraws, (2 + 2 + 1) + (2 + 51 * 2 + 1));
  EXPECT_EQ(l->OccupiedSpaces().size(), 1u);
  for (auto* o : l->TextObjects()) EXPECT_EQ(o->GetComponent<engine::RectTransform>()->anchoredPosition, (Vec2{0, 0}));
}

TEST_F(TextLayerTest, CenterStacksEveryTextAtTheMiddle) {
  auto* l = EnabledLayer("C", 3);
  // Set after the enable, which placed the texts at random and recorded their rectangles. The
  // refresh must clear that record, because centred texts overlap on purpose and none is recorded.
  l->_textPresentationType = TextPresentType::Center;
  l->PlayText();
  ASSERT_EQ(l->TextObjects().size(), 3u);
  for (auto* o : l->TextObjects()) EXPECT_EQ(o->GetComponent<engine::RectTransform>()->anchoredPosition, (Vec2{0, 0}));
  EXPECT_TRUE(l->OccupiedSpaces().empty());
}

TEST_F(TextLayerTest, AvoidCenterKeepsTheMiddleThirdFree) {
  auto* l = EnabledLayer("A", 6, TextLinesOrder::Random);
  l->_textPresentationType = TextPresentType::RandomizedLocationAvoidCenter;
  // The default sizes go up to 2000 x 500 and could leave no room beside the central zone. With at
  // most 300 x 100 all six texts fit, which the exact count below depends on.
  l->maxWidth = 300;
  l->maxHeight = 100;
  text::Rect2 zone = text::CentralZone(1920, 1080);  // the fixture's canvas has the reference size
  for (int refresh = 0; refresh < 30; ++refresh) {
    l->PlayText();
    ExpectNoOverlaps(l->OccupiedSpaces());
    ASSERT_EQ(l->OccupiedSpaces().size(), 6u) << "room enough: every text finds a place";
    for (auto& r : l->OccupiedSpaces()) EXPECT_FALSE(text::Overlaps(r, zone));
  }
  // Positions only inside the zone: no candidate passes, so nothing is recorded.
  l->minX = -100, l->maxX = 100, l->minY = -50, l->maxY = 50;
  l->PlayText();
  EXPECT_TRUE(l->OccupiedSpaces().empty());
}

// ---- opacity and colours ------------------------------------------------------------------------

TEST_F(TextLayerTest, OpacityAndColoursReachTextAndOutline) {
  auto* l = EnabledLayer("O", 2);
  l->_outlineColor = {0.5f, 0.1f, 1, 1};
  l->_textColor = {0.3f, 0.6f, 0.9f, 0.7f};
  l->UpdateTextColors();
  for (auto* o : l->TextObjects()) {
    auto* label = o->GetComponent<TextLabel>();
    EXPECT_EQ(label->color, (engine::Color{0.3f, 0.6f, 0.9f, 0.7f}));
    // The outline is kept at 8 bits per channel.
    EXPECT_FLOAT_EQ(label->outlineColor.r, 128 / 255.0f);
    // Channels are rounded to the nearest step of 1/255: 0.1 * 255 = 25.5 becomes 26, and for red
    // 0.5 * 255 = 127.5 becomes 128.
    EXPECT_FLOAT_EQ(label->outlineColor.g, 26 / 255.0f);
    EXPECT_FLOAT_EQ(label->outlineWidth, 0.2f);
    EXPECT_TRUE(label->Enabled());
  }
  l->_minOpacity = 0.2f;
  l->_maxOpacity = 0.6f;
  // One draw per text, mapped onto 0.2 to 0.6: 0.5 gives 0.2 + 0.5 * 0.4 = 0.4 and 1 gives 0.6.
  // The outline takes the same alpha in its 8 bits, 0.4 * 255 = 102.
  rng.units = {0.5, 1};
  l->UpdateOpacityAll();
  auto objects = l->TextObjects();
  EXPECT_FLOAT_EQ(objects[0]->GetComponent<TextLabel>()->color.a, 0.4f);
  EXPECT_FLOAT_EQ(objects[0]->GetComponent<TextLabel>()->outlineColor.a, 102 / 255.0f);
  EXPECT_FLOAT_EQ(objects[1]->GetComponent<TextLabel>()->color.a, 0.6f);
  EXPECT_FLOAT_EQ(objects[1]->GetComponent<TextLabel>()->color.r, 0.3f) << "only the alpha changes";
}

// ---- refresh timing -----------------------------------------------------------------------------

// The frame times at which the single text of an ascending layer changed line.
class RefreshTimes {
 public:
  // Starts from the cursor as it is now, so the refresh done by the enable isn't counted.
  explicit RefreshTimes(TextLayer* l) : layer_(l) { last_ = l->_currentLine; }
  void Sample(double now) {
    // A moved cursor stands for a refresh. That holds with one text and more than one line, since
    // each refresh then moves it by one; with a single line it would wrap onto itself and go
    // unseen. Sample once per frame, as two refreshes between samples count as one.
    if (layer_->_currentLine != last_) times.push_back(now);
    last_ = layer_->_currentLine;
  }
  std::vector<double> times;

 private:
  TextLayer* layer_;
  int last_;
};

TEST_F(TextLayerTest, RefreshesLandOnTheFrameOfTheirDueTime) {
  struct Case {
    const char* name;
    float minD, maxD;
    double dt;
    // The next wait starts at the frame that refreshed, not at the time it was due. With 0.25 s
    // waits the first is due at 0.25 and lands on 0.3, the next is due at 0.55 and lands on 0.6,
    // and then 0.85 lands on 0.9. Waits counted from 0 would give 0.3, 0.5, 0.8 and 1.0.
    std::vector<double> expected;  // refresh times after the enable at 0
  } cases[] = {
      {"0.3 s with 0.1 s frames", 0.3f, 0.3f, 0.1, {0.3, 0.6, 0.9}},
      {"0.25 s with 0.1 s frames: next frame after", 0.25f, 0.25f, 0.1, {0.3, 0.6, 0.9}},
      {"both bounds 0: every frame", 0, 0, 0.1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected times are absolute, so every case begins again at 0.
    clock.Set(0);
    auto* l = AddTextLayer(c.name, TextInputType::TextArea, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n");
    l->_concurrentTexts = 1;
    l->_lineOrder = TextLinesOrder::Ascending;
    l->_minDuration = c.minD;
    l->_maxDuration = c.maxD;
    FirstFrame();
    l->SetLayerEnabled(true);  // a new layer refreshes at once, then every interval
    RefreshTimes seen(l);
    // Ten steps of 0.1 can add up to just under 1 in floating point. Without the margin the loop
    // could run an eleventh frame, and the case that refreshes every frame would see one time too
    // many.
    while (Now() < 1.0 - 1e-9) {
      StepSeconds(c.dt);
      seen.Sample(Now());
    }
    ASSERT_EQ(seen.times.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(seen.times[i], c.expected[i], 1e-6) << i;
    l->SetLayerEnabled(false);
  }
}

TEST_F(TextLayerTest, SwappedBoundsDrawBetweenThem) {
  auto* l = AddTextLayer("S");
  l->_minDuration = 3;
  l->_maxDuration = 1;
  for (int i = 0; i < 50; ++i) {
    // Needs no started layer: it only draws a new wait and sets the elapsed time to 0. Bounds of 3
    // and 1 count as the range 1 to 3.
    l->ResetDurationValues();
    EXPECT_GE(l->_timeNextCycle, 1);
    EXPECT_LE(l->_timeNextCycle, 3);
    EXPECT_EQ(l->_timeSinceLastCycle, 0);
  }
}

// The routine ends while there are no lines; an enabled layer takes it up again as soon as an
// edit brings lines, whichever edit it is. A disabled layer stays still.
TEST_F(TextLayerTest, RoutineEndsWithoutLinesAndResumesWhenLinesArrive) {
  struct Case {
    const char* edit;
    // A plain function pointer is enough because the edits below capture nothing. The path edit
    // calls only InitLayer, which loads the lines itself; the other two load and then play.
    void (*apply)(TextLayer&);
  } cases[] = {
      {"text area", [](TextLayer& l) {
         l._inputText = "x\ny\nz";
         l.LoadTexts();
         l.PlayText();
       }},
      {"path", [](TextLayer& l) {
         l._inputText = "x\ny\nz";
         l.InitLayer();
       }},
      {"line order", [](TextLayer& l) {
         l._inputText = "x\ny\nz";
         l._lineOrder = TextLinesOrder::Decending;
         l.LoadTexts();
         l.PlayText();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    auto* l = AddTextLayer("E", TextInputType::TextArea, "");
    // Zero waits refresh on every frame, so a resumed routine shows within a few steps.
    l->_minDuration = l->_maxDuration = 0;
    l->_concurrentTexts = 1;
    l->_lineOrder = TextLinesOrder::Ascending;
    FirstFrame();
    l->SetLayerEnabled(true);
    // The layer is enabled but its text is empty, so there is nothing to cycle through.
    EXPECT_FALSE(l->IsRefreshing());
    c.apply(*l);
    EXPECT_TRUE(l->IsRefreshing());
    Strings seen;
    for (int i = 0; i < 3; ++i) {
      StepSeconds(0.1);
      seen.push_back(Shown(l).at(0));
    }
    // Three frames with one text and three lines must show three different lines, whichever way
    // the order runs. A routine that only claims to be running would repeat one.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 3u) << ::testing::PrintToString(seen);

    // Lines now go away and come back while the layer is off. Their arrival alone must not start
    // the routine.
    l->SetLayerEnabled(false);
    l->_inputText.clear();
    l->LoadTexts();
    l->_inputText = "again";
    l->LoadTexts();
    EXPECT_FALSE(l->IsRefreshing());
    scene->Destroy(&l->Object());
    StepSeconds(0.1);
  }
}

// ---- lifecycle ----------------------------------------------------------------------------------

TEST_F(TextLayerTest, StartBuildsAHiddenContainerOnItsPlaneAndEnableFillsIt) {
  // Gives the plane a child first. The container's sibling index of 1 then shows that it was put
  // last, which an otherwise empty plane could not show.
  scene->CreateObject("earlier child", Plane(4));
  auto* l = AddTextLayer("Words");
  l->_concurrentTexts = 3;
  FirstFrame();
  EXPECT_EQ(l->GetLayerType(), LayerTypes::Texts);
  EXPECT_FALSE(l->IsLayerEnabled());
  GameObject* c = l->TextContainer();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name(), "[TextLayer]Words");
  EXPECT_EQ(c->Parent(), Plane(4)) << "Top";
  EXPECT_EQ(c->SiblingIndex(), 1) << "drawn above the plane's earlier children";
  auto* rt = c->GetComponent<engine::RectTransform>();
  EXPECT_EQ(rt->anchorMin, (Vec2{0, 0}));
  EXPECT_EQ(rt->anchorMax, (Vec2{1, 1}));
  EXPECT_FALSE(c->ActiveSelf());
  EXPECT_TRUE(l->TextObjects().empty());
  StepSeconds(0.1);
  EXPECT_EQ(LiveChildren(c), 0u);

  l->SetLayerEnabled(true);
  EXPECT_TRUE(c->ActiveSelf());
  EXPECT_EQ(l->TextObjects().size(), 3u);
  EXPECT_TRUE(l->IsRefreshing());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Text Layer Enabled"));

  l->SetLayerEnabled(false);
  EXPECT_FALSE(c->ActiveSelf());
  EXPECT_TRUE(l->TextObjects().empty());
  EXPECT_FALSE(l->IsRefreshing());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Text Layer Disabled"));
  StepSeconds(0.1);
  EXPECT_EQ(LiveChildren(c), 0u) << "the text objects are destroyed, not only hidden";
}

TEST_F(TextLayerTest, RebuildingReplacesTextObjectsWithoutLeaks) {
  auto* l = EnabledLayer("R", 3);
  GameObject* c = l->TextContainer();
  // Grows from 3 to 5, empties to 0 and builds up again from nothing. Each count must replace the
  // former objects, not add to them.
  for (int count : {5, 0, 2}) {
    l->_concurrentTexts = count;
    l->UpdateTextObjectCount();
    StepSeconds(0.01);
    EXPECT_EQ(l->TextObjects().size(), static_cast<size_t>(count));
    EXPECT_EQ(LiveChildren(c), static_cast<size_t>(count));
  }
}

TEST_F(TextLayerTest, DestroyingTheLayerTakesItsContainerAndTexts) {
  auto* l = EnabledLayer("D", 3);
  // Ref turns false once its object is destroyed, so it can be tested afterwards. A raw pointer
  // would dangle.
  engine::Ref<GameObject> c(l->TextContainer());
  std::vector<engine::Ref<GameObject>> texts;
  for (auto* o : l->TextObjects()) texts.emplace_back(o);
  // The container hangs under the plane, not under the layer's object, so it doesn't go with that
  // object as a child would. The layer has to remove it itself.
  scene->Destroy(&l->Object());
  StepSeconds(0.01);
  EXPECT_FALSE(c);
  for (auto& t : texts) EXPECT_FALSE(t);
  EXPECT_EQ(LiveChildren(Plane(4)), 0u);
}

TEST_F(TextLayerTest, DuplicateBuildsItsOwnContainer) {
  auto* source = EnabledLayer("Src", 2);
  GameObject* sourceContainer = source->TextContainer();
  auto* copy = dynamic_cast<TextLayer*>(manager->DuplicateLayer(source));
  ASSERT_NE(copy, nullptr);
  // The copy hasn't started yet, so it must have neither a container of its own nor a link to its
  // source's. With that link, disabling the copy would hide and empty the source's container.
  EXPECT_EQ(copy->TextContainer(), nullptr);
  EXPECT_FALSE(copy->_textContainer) << "the copy drops its source's container link";
  EXPECT_TRUE(copy->TextObjects().empty());
  StepSeconds(0.01);  // the copy starts
  GameObject* own = copy->TextContainer();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, sourceContainer);
  EXPECT_EQ(own->Name(), "[TextLayer]Src (Copy)");
  copy->SetLayerEnabled(true);
  for (auto* o : copy->TextObjects()) EXPECT_EQ(o->Parent(), own);
  EXPECT_EQ(copy->TextObjects().size(), 2u);
  EXPECT_EQ(LiveChildren(sourceContainer), 2u) << "the source keeps its own texts";
  copy->SetLayerEnabled(false);
  StepSeconds(0.01);
  EXPECT_EQ(source->TextObjects().size(), 2u);
  EXPECT_TRUE(sourceContainer->ActiveSelf());
}

TEST_F(TextLayerTest, PathEditRebuildsAndKeepsVisibility) {
  auto* l = EnabledLayer("P", 2);
  l->_textInputType = TextInputType::SpecificFile;
  l->_path = WriteFile("new.txt", "fresh\n");
  // InitLayer on a running layer loads the new file, rebuilds the texts and shows them without
  // waiting for a frame. With one line in the file both texts show it.
  l->InitLayer();
  EXPECT_EQ(Shown(l), (Strings{"fresh", "fresh"}));
  EXPECT_TRUE(l->TextContainer()->ActiveSelf());
  l->SetLayerEnabled(false);
  // The same rebuild on a disabled layer must leave the container hidden.
  l->InitLayer();
  EXPECT_FALSE(l->TextContainer()->ActiveSelf());
}

TEST_F(TextLayerTest, DepthChangeMovesTheContainerAndKeepsItsScreenArea) {
  // Planes with rectangles of their own, so keeping the screen area means new offsets.
  auto* top = Plane(4)->AddComponent<engine::RectTransform>();
  top->Stretch();
  top->sizeDelta = {-200, -100};
  top->anchoredPosition = {50, 20};
  Plane(0)->AddComponent<engine::RectTransform>()->Stretch();
  auto* l = EnabledLayer("Depth", 1);
  GameObject* c = l->TextContainer();
  engine::Rect canvas{0, 0, 1920, 1080};
  // Resolved from the canvas down, plane first and container second. The result is in canvas
  // coordinates, so it can be compared after the container has moved to another plane.
  engine::Rect before = c->GetComponent<engine::RectTransform>()->Resolve(top->Resolve(canvas));
  l->UpdateDepth(DepthPosition::Bottom);
  EXPECT_EQ(l->_depthPos, DepthPosition::Bottom);
  EXPECT_EQ(c->Parent(), Plane(0));
  engine::Rect after = c->GetComponent<engine::RectTransform>()->Resolve(Plane(0)->GetComponent<engine::RectTransform>()->Resolve(canvas));
  EXPECT_FLOAT_EQ(after.x, before.x);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_FLOAT_EQ(after.width, before.width);
  EXPECT_FLOAT_EQ(after.height, before.height);

  auto* bare = AddTextLayer("Bare");
  bare->UpdateDepth(DepthPosition::Middle);  // no container yet: only the field
  EXPECT_EQ(bare->_depthPos, DepthPosition::Middle);
  EXPECT_EQ(bare->TextContainer(), nullptr);
}

TEST_F(TextLayerTest, CycleOperationsStartAndStopOnce) {
  auto* l = AddTextLayer<CyclingTextLayer>("Cyc");
  l->_minDuration = l->_maxDuration = 100;
  FirstFrame();
  l->SetLayerEnabled(true);
  // Ends the routine by name while the layer stays enabled, so StartCycle has something to start
  // again.
  l->StopRoutine("CycleTexts");
  l->StartCycle();
  EXPECT_TRUE(l->IsRefreshing());
  l->StartCycle();
  // The second StartCycle finds the cycle running and must neither start nor log another, so the
  // count stays at 2.
  EXPECT_EQ(log.Count(LogLevel::Info, "Text Layer StartCoroutine"), 2);
  l->StopCycle();
  EXPECT_FALSE(l->IsRefreshing());
  EXPECT_TRUE(l->TextObjects().empty());
  l->StopCycle();  // not cycling: nothing more
  EXPECT_EQ(log.Count(LogLevel::Info, "Text Layer StopCoroutine"), 2);
}

// ---- faults mended -------------------------------------------------------------------------------

TEST_F(TextLayerTest, WithoutAPlaneTheLayerLogsAndStops) {
  // With every plane gone the container has no parent to be built on. The layer is of the subclass
  // type because StartCycle is called on it below.
  for (auto& plane : settings->_layerPosiitons) plane.reset();
  auto* l = AddTextLayer<CyclingTextLayer>("Lost");
  FirstFrame();  // start: InitLayer, then switched off
  EXPECT_EQ(l->TextContainer(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Text layer 'Lost' has no container"));
  // Every path that falls back to InitLayer ends the same way, at once.
  l->SetLayerEnabled(true);
  l->UpdateTextObjectCount();
  l->StartCycle();
  // One error each for the start, the enable, the count update and StartCycle. A higher count
  // would mean that one of them tries InitLayer more than once.
  EXPECT_EQ(log.Count(LogLevel::Error, "has no container"), 4);
  EXPECT_TRUE(l->TextObjects().empty());
}

TEST_F(TextLayerTest, MissingTemplateFallsBackToABuiltInLabel) {
  // A template without a TextLabel is treated like no template at all. Both lead to the built-in
  // label, which brings its own RectTransform.
  for (bool labelless : {false, true}) {
    SCOPED_TRACE(labelless ? "template without a label" : "no template");
    log.Clear();
    auto* l = AddTextLayer("NoTemplate");
    if (labelless)
      l->_textObjectPrefab = engine::Ref<GameObject>(Templates().CreateObject("Empty"));
    else
      l->_textObjectPrefab.reset();
    l->_concurrentTexts = 2;
    FirstFrame();
    l->SetLayerEnabled(true);
    ASSERT_EQ(l->TextObjects().size(), 2u);
    for (auto* o : l->TextObjects()) {
      EXPECT_NE(o->GetComponent<TextLabel>(), nullptr);
      EXPECT_NE(o->GetComponent<engine::RectTransform>(), nullptr);
      EXPECT_FALSE(o->GetComponent<TextLabel>()->text.empty());
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "using the built-in one"));
    l->SetLayerEnabled(false);
  }
}

TEST_F(TextLayerTest, OutsideValuesAreClampedBeforeUse) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    // Finite values are cut to the nearest bound: counts to 0 to 300, opacities to 0 to 1, and a
    // negative duration to 0. NaN has no nearest bound, so it is replaced: 0.5 and 5 for the
    // durations, 0.1 and 1 for the opacities. An infinite maximum duration also becomes 5.
    const char* name;
    int texts;
    float minD, maxD;
    float minO, maxO;
    size_t expectTexts;
    float expectMinD, expectMaxD;
    float expectMinO, expectMaxO;
  } cases[] = {
      {"millions of texts", 5'000'000, 1, 2, 0.1f, 1, 300, 1, 2, 0.1f, 1},
      {"negative count", -4, 1, 2, 0.1f, 1, 0, 1, 2, 0.1f, 1},
      {"NaN durations", 1, kNaN, kNaN, 0.1f, 1, 1, 0.5f, 5, 0.1f, 1},
      {"negative and infinite durations", 1, -3, kInf, 0.1f, 1, 1, 0, 5, 0.1f, 1},
      {"opacities beyond 0..1", 1, 1, 2, -1, 7, 1, 1, 2, 0, 1},
      {"NaN opacities", 1, 1, 2, kNaN, kNaN, 1, 1, 2, 0.1f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Started with sound values that are spoiled afterwards, so the clamping has to happen in
    // UpdateTextObjectCount and not only at the start.
    auto* l = EnabledLayer(c.name, 1);
    l->_concurrentTexts = c.texts;
    l->_minDuration = c.minD;
    l->_maxDuration = c.maxD;
    l->_minOpacity = c.minO;
    l->_maxOpacity = c.maxO;
    l->UpdateTextObjectCount();
    EXPECT_EQ(l->TextObjects().size(), c.expectTexts);
    // The clamped values are written back to the fields, so later reads see them too.
    EXPECT_EQ(l->_concurrentTexts, static_cast<int>(c.expectTexts));
    EXPECT_FLOAT_EQ(l->_minDuration, c.expectMinD);
    EXPECT_FLOAT_EQ(l->_maxDuration, c.expectMaxD);
    EXPECT_FLOAT_EQ(l->_minOpacity, c.expectMinO);
    EXPECT_FLOAT_EQ(l->_maxOpacity, c.expectMaxO);
    for (auto* o : l->TextObjects()) {
      float a = o->GetComponent<TextLabel>()->color.a;
      // Comparisons with NaN are false, so this also fails for a NaN alpha.
      EXPECT_TRUE(a >= 0 && a <= 1) << a;
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Layer '" + std::string(c.name) + "': "));
    l->SetLayerEnabled(false);
    StepSeconds(0.01);
  }
}

TEST_F(TextLayerTest, NaNWaitFromAFileStillWakesUp) {
  auto* l = AddTextLayer("W", TextInputType::TextArea, "a\nb\nc\nd");
  l->_concurrentTexts = 1;
  l->_lineOrder = TextLinesOrder::Ascending;
  l->_minDuration = l->_maxDuration = 0.2f;
  FirstFrame();
  l->SetLayerEnabled(true);
  l->_timeNextCycle = std::numeric_limits<float>::quiet_NaN();  // as a damaged file could hold
  // In a float of this size an added 0.1 is lost to rounding, so the elapsed time would never
  // grow. No elapsed time compares as at least NaN either. Unless the values are repaired when
  // read, each one alone would keep the layer from refreshing.
  l->_timeSinceLastCycle = -1e30f;
  int before = l->_currentLine;
  StepSeconds(0.1);
  EXPECT_NE(l->_currentLine, before) << "the damaged wait is 0, so the next frame refreshes";
  // The refresh drew a fresh wait from the valid bounds, both 0.2, so the damage doesn't outlast
  // one frame.
  EXPECT_FLOAT_EQ(l->_timeNextCycle, 0.2f);
}

// ---- speech ---------------------------------------------------------------------------------------

TEST_F(TextLayerTest, TextToSpeechSpeaksALinePerRefreshAndLeavesTheTexts) {
  // The speaker is a fixture member and the scene is reset before it goes, so a plain pointer is
  // enough.
  scene->Backends().Provide<TextSpeaker>(&speaker);
  auto* l = EnabledLayer("Voice", 2);
  Strings before = Shown(l);
  auto* first = l->TextObjects()[0]->GetComponent<TextLabel>();
  float alpha = first->color.a;
  Vec2 pos = l->TextObjects()[0]->GetComponent<engine::RectTransform>()->anchoredPosition;
  l->_textPresentationType = TextPresentType::TextToSpeech;
  l->_currentLine = 0;
  // Each refresh speaks one line although the layer has two texts. The fourth call wraps from L2
  // back to L0.
  for (int i = 0; i < 4; ++i) l->PlayText();
  // In speech mode this must leave the labels alone too; the alpha is compared with the value
  // taken before.
  l->UpdateOpacityAll();
  ASSERT_EQ(speaker.spoken.size(), 4u);
  EXPECT_EQ(speaker.spoken[0].first, "L0");
  EXPECT_EQ(speaker.spoken[1].first, "L1");
  EXPECT_EQ(speaker.spoken[2].first, "L2");
  EXPECT_EQ(speaker.spoken[3].first, "L0");
  EXPECT_FLOAT_EQ(speaker.spoken[0].second, 1.0f);
  EXPECT_EQ(Shown(l), before);
  EXPECT_FLOAT_EQ(first->color.a, alpha);
  EXPECT_EQ(l->TextObjects()[0]->GetComponent<engine::RectTransform>()->anchoredPosition, pos);
}

TEST_F(TextLayerTest, TextToSpeechWithoutASpeakerDoesNothing) {
  auto* l = EnabledLayer("Mute", 1);
  l->_textPresentationType = TextPresentType::TextToSpeech;
  l->_currentLine = 0;
  // No speaker is provided in this test. PlayText has to find that out before it takes a line,
  // otherwise the cursor would move to 1.
  l->PlayText();
  EXPECT_EQ(l->_currentLine, 0) << "no line is used up when nobody speaks it";
}

}  // namespace
}  // namespace strata::layers
