// Random, events, input, preferences, files and colours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/event.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "fixtures/scene_fixture.h"

namespace strata::engine {
namespace {

// Exercises the small engine services one at a time, each test building its own objects and
// sharing nothing with the others. Tests that touch the disk work inside their own TempDir. The
// preferences tests write through one object and read back through a second, so a value only
// passes if it really went through the file. The random and colour tests run tables of inputs with
// worked results.
TEST(RandomTest, RangeIncludesBothEndsInEitherOrder) {
  struct Case {
    float a, b;
    double unit;
    float expected;
  } cases[] = {
      {0, 1, 0.0, 0},   {0, 1, 1.0, 1},   {5, 10, 0.5, 7.5},
      {10, 5, 0.0, 10}, {10, 5, 1.0, 5},  {2, 2, 0.7, 2},
  };
  for (const auto& c : cases) {
    ScriptedRandom r;
    // Range turns the queued unit value into a + (b - a) * unit, so 5..10 at 0.5 gives 7.5 and the
    // reversed 10..5 at 1.0 gives 5.
    r.QueueUnit(c.unit);
    EXPECT_FLOAT_EQ(r.Range(c.a, c.b), c.expected) << c.a << ".." << c.b << " u=" << c.unit;
  }
  SeededRandom seeded(7);
  for (int i = 0; i < 1000; ++i) {
    float v = seeded.Range(3, 1);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 3);
  }
}

TEST(RandomTest, BelowIsZeroForEmptyAndStaysInRange) {
  SeededRandom r(1);
  EXPECT_EQ(r.Below(0), 0);
  EXPECT_EQ(r.Below(-3), 0);
  std::vector<int> seen(4);
  // at() throws for an index outside 0..3, and a negative draw would cast to a huge size_t, so
  // this line checks the range while it counts. About 100 hits per slot are expected, and the
  // fixed seed makes the outcome repeatable.
  for (int i = 0; i < 400; ++i) ++seen.at(static_cast<size_t>(r.Below(4)));
  for (int n : seen) EXPECT_GT(n, 0);
}

TEST(EventTest, RaiseUsesTheListenersSubscribedAtThatMoment) {
  Event<> e;
  std::vector<int> calls;
  int second = 0;
  // This listener subscribes another one while Raise is still running. The newcomer must wait for
  // the next Raise, hence {1, 2} without a 3.
  e.Subscribe([&] {
    calls.push_back(1);
    second = e.Subscribe([&] { calls.push_back(3); });
  });
  int id2 = e.Subscribe([&] { calls.push_back(2); });
  e.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // With both later listeners gone, the second Raise runs listener 1, which again adds a new one
  // that is not called in that round.
  e.Unsubscribe(id2);
  e.Unsubscribe(second);
  calls.clear();
  e.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(InputTest, DownOnlyInTheFrameThePressArrived) {
  Input in;
  in.Press(Key::Up);
  EXPECT_TRUE(in.GetKeyDown(Key::Up));
  EXPECT_TRUE(in.GetKey(Key::Up));
  // A new frame ends the "down" state but not the held state, and the held state is what marks the
  // next Press as a repeat.
  in.BeginFrame();
  in.Press(Key::Up);  // key repeat while held is not a new press
  EXPECT_FALSE(in.GetKeyDown(Key::Up));
  EXPECT_TRUE(in.GetKey(Key::Up));
  in.Release(Key::Up);
  EXPECT_FALSE(in.GetKey(Key::Up));
}

TEST(PreferencesTest, TypedValuesRoundTripThroughTheFile) {
  strata::testing::TempDir dir;
  // The test never creates the config folder, so saving has to.
  auto file = dir.path() / "config" / "preferences.json";
  {
    Preferences p(file);
    p.SetString("theme_folder", "/home/u/Themes/");
    p.SetInt("global_mute", 1);
    p.SetFloat("global_volume", 1.0f);
    EXPECT_TRUE(p.Dirty());
  }  // a clean exit writes the file
  Preferences p(file);
  EXPECT_EQ(p.GetString("theme_folder"), "/home/u/Themes/");
  EXPECT_EQ(p.GetInt("global_mute", 0), 1);
  EXPECT_FLOAT_EQ(p.GetFloat("global_volume", 0.5f), 1.0f) << "a whole float stays a float";
  EXPECT_EQ(p.GetInt("global_volume", -1), -1) << "a mistyped key reads as its default";
  EXPECT_EQ(p.GetString("missing", "d"), "d");
  EXPECT_TRUE(p.HasKey("global_mute"));
  EXPECT_FALSE(p.HasKey("missing"));
}

// A file that does not read is kept under a dated name before anything is saved over it.
TEST(PreferencesTest, ABrokenFileIsKeptAsideAndTheDefaultsUsed) {
  base::Log::Get().SetConsole(false);
  // Three ways to be unreadable: not JSON at all, valid JSON whose top level is not an object, and
  // arrays nested 100000 deep, which could exhaust the stack of a recursive parser with no depth
  // limit.
  const std::string kinds[] = {"{ not json", "[1, 2]", std::string(100000, '[') + std::string(100000, ']')};
  for (const auto& text : kinds) {
    // Cut to 12 characters because the nested text is 200000 long.
    SCOPED_TRACE(text.substr(0, 12));
    strata::testing::TempDir dir;
    auto file = dir.path() / "p.json";
    std::ofstream(file) << text;
    // The sink must exist before Preferences is constructed, or a warning logged while loading
    // would be missed.
    base::CaptureSink log;
    {
      Preferences p(file);
      EXPECT_FALSE(p.HasKey("x"));
      EXPECT_EQ(p.GetInt("global_volume", 7), 7);
      p.SetInt("global_volume", 3);
      EXPECT_TRUE(p.Save());
    }
    std::vector<std::filesystem::path> aside;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("p.json.damaged-")) aside.push_back(e.path());
    // One file only: saving the new values must not set a second copy aside. The assert also
    // guards the aside[0] reads below.
    ASSERT_EQ(aside.size(), 1u);
    // The cap of 1048576 bytes leaves room for the largest text, 200000 bytes.
    EXPECT_EQ(*ReadTextFile(aside[0], 1 << 20), text);
    EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "kept it as " + aside[0].string()));
    EXPECT_EQ(Preferences(file).GetInt("global_volume"), 3);
  }
}

TEST(FilesTest, AtomicWriteKeepsTheEarlierFileWhenItFails) {
  strata::testing::TempDir dir;
  auto file = dir.path() / "save.json";
  ASSERT_TRUE(WriteFileAtomically(file, "first").ok());
  ASSERT_EQ(*ReadTextFile(file, 100), "first");
  // A folder in place of the target makes the rename fail.
  auto blocked = dir.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(WriteFileAtomically(blocked, "x").ok());
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  // "first" is five bytes, over the cap of 3.
  EXPECT_FALSE(ReadTextFile(file, 3).ok()) << "the cap refuses larger files";
  int leftovers = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().string().find(".tmp") != std::string::npos) ++leftovers;
  EXPECT_EQ(leftovers, 0);
}

// What was there decides the mode; nothing planted is followed.
TEST(FilesTest, AtomicWriteKeepsTheModeAndReplacesASymlinkWithoutFollowingIt) {
  strata::testing::TempDir dir;
  auto file = dir.path() / "private.json";
  std::ofstream(file) << "old";
  // 0600 differs from the mode a new file gets under a common umask, so a mode that was reset
  // rather than kept would show.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomically(file, "new").ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(*ReadTextFile(file, 100), "new");

  auto fresh = dir.path() / "fresh.json";
  ASSERT_TRUE(WriteFileAtomically(fresh, "x").ok());
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // umask can only be read by setting it, so the old mask is fetched with a dummy value and put
  // back. A mask of 077 would make the expected mode 0600, and 022 leaves it at 0644.
  const mode_t mask = ::umask(022);  // this test's process alone: set it back at once
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);

  auto target = dir.path() / "elsewhere.txt";
  std::ofstream(target) << "not yours";
  auto link = dir.path() / "linked.json";
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(WriteFileAtomically(link, "saved").ok());
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(*ReadTextFile(link, 100), "saved");
  EXPECT_EQ(*ReadTextFile(target, 100), "not yours");
}

TEST(ColorTest, HexIsUpperCaseRRGGBBAA) {
  // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex.
  EXPECT_EQ((Color{1, 0, 0.5f, 1}).ToHex(), "FF0080FF");
  Color c;
  EXPECT_TRUE(Color::FromHex("#00FF0080", c));
  EXPECT_FLOAT_EQ(c.g, 1);
  EXPECT_NEAR(c.a, 128 / 255.0, 1e-6);
  // One string has letters that are not hex digits, the other has hex digits but a length of five.
  // Both are refused.
  EXPECT_FALSE(Color::FromHex("XYZ", c));
  EXPECT_FALSE(Color::FromHex("12345", c));
}

TEST(ColorTest, HsvAroundTheWheel) {
  struct Case {
    // Hue is a fraction of a full turn, not degrees. For 0.8 at half saturation: 0.8 * 6 = 4.8, so
    // sector 4 with fraction 0.8; green drops to 1 - 0.5 = 0.5, red is 1 - 0.5 * 0.2 = 0.9 and
    // blue stays at 1.
    float h, s, v;
    Color want;
  } cases[] = {
      {0, 1, 1, {1, 0, 0, 1}},          {1.0f / 6, 1, 1, {1, 1, 0, 1}}, {0.5f, 1, 1, {0, 1, 1, 1}},
      {2.0f / 3, 1, 1, {0, 0, 1, 1}},   {0.8f, 0.5f, 1, {0.9f, 0.5f, 1, 1}},
      {1, 1, 1, {1, 0, 0, 1}},          // a full turn is red again
      {0.3f, 0, 0.4f, {0.4f, 0.4f, 0.4f, 1}},  // no saturation: grey of the value
  };
  for (const auto& c : cases) {
    Color got = Color::FromHsv(c.h, c.s, c.v);
    EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.h;
    EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.h;
    EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.h;
    EXPECT_EQ(got.a, 1.0f);
  }
  EXPECT_EQ(Color::FromHsv(0, 0, 1, 0.25f).a, 0.25f);
}

}  // namespace
}  // namespace strata::engine
