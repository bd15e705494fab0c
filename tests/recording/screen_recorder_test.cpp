// ScreenRecorder on the manual clock with a scripted keyboard and a stand-in recorder that
// finishes or fails when the test says so.
#include "recording/screen_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "fixtures/scene_fixture.h"

namespace strata::recording {
namespace {

namespace fs = std::filesystem;
using engine::Key;

// Stands in for the encoder: remembers what it was asked and finishes on the test's word.
class FakeVideoRecorder : public VideoRecorder {
  STRATA_COMPONENT(FakeVideoRecorder)
 public:
  void StartRecording(const fs::path& path) override {
    starts.push_back(path);
    recording = true;
  }
  void StopRecording() override {
    ++stops;
    recording = false;
  }
  void FinishAll() override {
    ++finishAlls;
    if (recording) StopRecording();
    if (!starts.empty() && std::exchange(finishOnFinishAll, false)) Complete(starts.back());
  }
  const fs::path& OutputPath() const override { return finished; }
  bool IsRecording() const override { return recording; }
  bool IsWriting(const fs::path& path) const override {
    return std::find(writing.begin(), writing.end(), path) != writing.end();
  }

  void Complete(const fs::path& file) {
    finished = file;
    onRecordingComplete.Raise();
  }
  void Fail(const std::string& why) {
    recording = false;
    onRecordingFailed.Raise(why);
  }

  std::vector<fs::path> starts;
  std::vector<fs::path> writing;
  int stops = 0;
  int finishAlls = 0;
  bool recording = false;
  bool finishOnFinishAll = false;
  fs::path finished;
};

constexpr double kFrame = 0.01;

// A local time as a calendar reads it: months from 1.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

class ScreenRecorderTest : public strata::testing::SceneFixture {
 protected:
  // The recorder's object and the canvas element the message line goes under; `link` false
  // leaves the recorder link missing.
  void Build(bool link = true, recording::Platform platform = Platform::Linux) {
    auto* canvas = scene->CreateObject("MainCanvas");
    canvas->AddComponent<engine::Canvas>();
    ui = scene->CreateObject("UILayer", canvas);
    ui->AddComponent<engine::RectTransform>()->Stretch();
    ui->SetTag("UILayer");
    auto* obj = scene->CreateObject("ScreenRecorder");
    screen = obj->AddComponent<ScreenRecorder>();
    fake = obj->AddComponent<FakeVideoRecorder>();
    screen->_messageParent = engine::Ref<engine::GameObject>(ui);
    if (link) screen->LinkRecorder(engine::Ref<VideoRecorder>(fake));
    screen->environment.platform = platform;
    screen->environment.localTime = [this] { return startTime; };
    screen->environment.spawner = [this](const std::vector<std::string>& argv) {
      spawned.push_back(argv);
      return spawnResult;
    };
    FirstFrame();
  }

  // One frame `dt` later, with `down` going down in it (held keys stay held).
  void Frame(double dt, std::initializer_list<Key> down = {}) {
    clock.Advance(engine::Seconds(dt));
    input.BeginFrame();
    for (Key k : down) input.Press(k);
    scene->Tick();
  }
  // Left Control held, R pressed and released again: one press of the shortcut.
  void PressShortcut(Key modifier = Key::LeftControl) {
    input.Press(modifier);
    Frame(kFrame, {Key::R});
    input.Release(Key::R);
    input.Release(modifier);
  }
  void RunFor(double seconds) {
    const engine::Nanos until = clock.Now() + engine::Seconds(seconds);
    while (clock.Now() + engine::Seconds(kFrame) / 2 < until) Frame(kFrame);
  }

  bool MessageShown() const { return screen->MessageObject() && screen->MessageObject()->ActiveSelf(); }
  std::string MessageTextNow() const { return screen->MessageText() ? screen->MessageText()->text : ""; }
  float MessageAlpha() const { return screen->MessageText()->color.a; }
  fs::path RecordingsFolder() const { return fs::path(paths.persistentDataPath) / "Recordings"; }

  std::tm startTime = LocalTime(2027, 1, 2, 3, 4, 5);
  engine::GameObject* ui = nullptr;
  ScreenRecorder* screen = nullptr;
  FakeVideoRecorder* fake = nullptr;
  std::vector<std::vector<std::string>> spawned;
  base::Status spawnResult = base::Ok{};
};

TEST_F(ScreenRecorderTest, MessageLineIsBuiltHiddenUnderTheParent) {
  Build();
  engine::GameObject* line = screen->MessageObject();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Name(), "RecordingMessage");
  EXPECT_EQ(line->Tag(), "UILayer");
  EXPECT_EQ(line->Parent(), ui);
  EXPECT_FALSE(line->ActiveSelf());
  // Hidden, it never stands in for the UI layer in a tag search.
  EXPECT_EQ(scene->FindAllWithTag("UILayer"), std::vector<engine::GameObject*>{ui});
  auto* rect = line->GetComponent<engine::RectTransform>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->anchorMin, (engine::Vec2{0, 1}));
  EXPECT_EQ(rect->anchorMax, (engine::Vec2{1, 1}));
  EXPECT_EQ(rect->pivot, (engine::Vec2{0.5f, 1}));
  EXPECT_EQ(rect->sizeDelta, (engine::Vec2{0, 40}));
  EXPECT_EQ(rect->anchoredPosition, (engine::Vec2{0, -50}));
  const engine::TextLabel* label = screen->MessageText();
  EXPECT_EQ(label->fontSize, 40);
  EXPECT_EQ(label->color, (engine::Color{1, 1, 1, 0.8f}));
  EXPECT_EQ(label->alignment, engine::TextAlignment::Center);
  EXPECT_TRUE(label->verticalCenter);
}

struct ShortcutCase {
  const char* name;
  Platform platform;
  Key modifier;
  bool toggles;
};

class ScreenRecorderShortcutTest : public ScreenRecorderTest,
                                   public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ScreenRecorderShortcutTest, OnlyTheLeftModifiersToggle) {
  const ShortcutCase& c = GetParam();
  Build(true, c.platform);
  PressShortcut(c.modifier);
  EXPECT_EQ(screen->IsRecording(), c.toggles);
  EXPECT_EQ(fake->starts.size(), c.toggles ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScreenRecorderShortcutTest,
    ::testing::Values(ShortcutCase{"LinuxLeftControl", Platform::Linux, Key::LeftControl, true},
                      ShortcutCase{"LinuxRightControl", Platform::Linux, Key::RightControl, false},
                      ShortcutCase{"LinuxLeftCommand", Platform::Linux, Key::LeftCommand, false},
                      ShortcutCase{"LinuxShift", Platform::Linux, Key::LeftShift, false},
                      ShortcutCase{"MacLeftCommand", Platform::MacOs, Key::LeftCommand, true},
                      ShortcutCase{"MacLeftControl", Platform::MacOs, Key::LeftControl, true},
                      ShortcutCase{"MacRightCommand", Platform::MacOs, Key::RightCommand, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenRecorderTest, HeldKeysToggleOncePerPressOfR) {
  Build();
  // R alone, then Left Control pressed while R is already down: R did not go down with it.
  Frame(kFrame, {Key::R});
  input.Press(Key::LeftControl);
  RunFor(0.1);
  EXPECT_FALSE(screen->IsRecording());
  input.Release(Key::R);
  // R goes down with Left Control held and stays down for several frames: one start.
  Frame(kFrame, {Key::R});
  RunFor(0.2);
  EXPECT_TRUE(screen->IsRecording());
  EXPECT_EQ(fake->starts.size(), 1u);
  // Released and pressed again: the stop.
  input.Release(Key::R);
  Frame(kFrame);
  Frame(kFrame, {Key::R});
  EXPECT_FALSE(screen->IsRecording());
  EXPECT_EQ(fake->stops, 1);
}

TEST_F(ScreenRecorderTest, TwoPressesRecordAndTheFinishedFileIsReportedAndItsFolderOpened) {
  Build();
  PressShortcut();
  const fs::path expected = RecordingsFolder() / "recording_2027-01-02_03-04-05.mp4";
  ASSERT_EQ(fake->starts, std::vector<fs::path>{expected});
  EXPECT_EQ(screen->OutputPath(), expected);
  EXPECT_TRUE(fs::is_directory(RecordingsFolder()));
  EXPECT_TRUE(MessageShown());
  EXPECT_EQ(MessageTextNow(), "Recording Started");

  startTime.tm_sec = 40;  // the stop comes later; the name keeps the start's time
  RunFor(1.0);
  PressShortcut();
  EXPECT_FALSE(screen->IsRecording());
  EXPECT_EQ(fake->stops, 1);
  // Nothing is reported saved, and no folder opened, before the file is finished.
  EXPECT_EQ(MessageTextNow(), "Recording Started");
  EXPECT_TRUE(spawned.empty());

  Frame(kFrame);
  fake->Complete(expected);
  EXPECT_EQ(MessageTextNow(), "Recording Saved: recording_2027-01-02_03-04-05.mp4");
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Recording saved to: " + expected.string()));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", fs::absolute(RecordingsFolder()).string()}));

  // A stop while idle is ignored.
  Frame(kFrame);
  EXPECT_EQ(fake->stops, 1);
}

TEST_F(ScreenRecorderTest, MessageHoldsThreeSecondsThenFadesOverHalfASecond) {
  Build();
  const double start = Now();
  PressShortcut();
  RunFor(2.95);
  EXPECT_TRUE(MessageShown());
  EXPECT_FLOAT_EQ(MessageAlpha(), 0.8f);
  // 3.25 s after the message: halfway through the fade.
  while (Now() < start + 3.255) Frame(kFrame);
  EXPECT_TRUE(MessageShown());
  EXPECT_NEAR(MessageAlpha(), 0.4f, 0.04f);
  while (Now() < start + 3.6) Frame(kFrame);
  EXPECT_FALSE(MessageShown());
  EXPECT_FLOAT_EQ(MessageAlpha(), 0.8f);  // back at rest for the next message
}

TEST_F(ScreenRecorderTest, StopWithinThreeSecondsFadesOnTheStartMessagesTime) {
  Build();
  const double start = Now();
  PressShortcut();
  RunFor(1.0);
  PressShortcut();
  Frame(kFrame);
  fake->Complete(fake->starts.back());
  // The start message's fade takes the saved message with it, 3.5 s after the start.
  while (Now() < start + 3.4) Frame(kFrame);
  EXPECT_TRUE(MessageShown());
  EXPECT_EQ(MessageTextNow(), "Recording Saved: recording_2027-01-02_03-04-05.mp4");
  while (Now() < start + 3.56) Frame(kFrame);
  EXPECT_FALSE(MessageShown());
  // The saved message's own fade then runs on a hidden line and leaves it at rest.
  RunFor(3.0);
  EXPECT_FALSE(MessageShown());
  EXPECT_FLOAT_EQ(MessageAlpha(), 0.8f);
}

TEST_F(ScreenRecorderTest, FailedRecordingIsReportedAndOpensNoFolder) {
  Build();
  PressShortcut();
  Frame(kFrame);
  fake->Fail("no space left on device");
  EXPECT_FALSE(screen->IsRecording());
  EXPECT_TRUE(MessageShown());
  EXPECT_EQ(MessageTextNow(), "Recording failed: no space left on device");
  EXPECT_TRUE(spawned.empty());
  // The next press starts afresh rather than asking for a stop.
  PressShortcut();
  EXPECT_TRUE(screen->IsRecording());
  EXPECT_EQ(fake->starts.size(), 2u);
  EXPECT_EQ(fake->stops, 0);
}

TEST_F(ScreenRecorderTest, FolderThatCannotBeMadeStartsNothing) {
  // A regular file where the persistent data folder should be.
  fs::create_directories(fs::path(paths.persistentDataPath).parent_path());
  std::ofstream(paths.persistentDataPath) << "x";
  Build();
  PressShortcut();
  EXPECT_FALSE(screen->IsRecording());
  EXPECT_TRUE(fake->starts.empty());
  EXPECT_FALSE(MessageShown());
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Recordings"));
}

TEST_F(ScreenRecorderTest, MissingLinkIsAnErrorOnceAndTheShortcutDoesNothing) {
  Build(/*link=*/false);
  EXPECT_EQ(log.Count(base::LogLevel::Error, ""), 1);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "VideoRecorder"));
  EXPECT_FALSE(screen->Enabled());
  ASSERT_NE(screen->MessageObject(), nullptr);  // built first, whatever follows
  PressShortcut();
  PressShortcut();
  EXPECT_FALSE(screen->IsRecording());
  EXPECT_TRUE(fake->starts.empty());
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(log.Count(base::LogLevel::Error, ""), 1);
}

struct OpenerCase {
  const char* name;
  Platform platform;
  const char* program;  // nullptr: nothing is started
};

class ScreenRecorderOpenerTest : public ScreenRecorderTest,
                                 public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(ScreenRecorderOpenerTest, FolderIsOpenedByThePlatformsOpener) {
  const OpenerCase& c = GetParam();
  Build(true, c.platform);
  PressShortcut();
  PressShortcut();
  fake->Complete(fake->starts.back());
  if (!c.program) {
    EXPECT_TRUE(spawned.empty());
    return;
  }
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].at(0), c.program);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ScreenRecorderOpenerTest,
                         ::testing::Values(OpenerCase{"Linux", Platform::Linux, "xdg-open"},
                                           OpenerCase{"MacOs", Platform::MacOs, "open"},
                                           OpenerCase{"Windows", Platform::Windows, "explorer.exe"},
                                           OpenerCase{"Handheld", Platform::Handheld, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenRecorderTest, OpenerThatCannotStartIsLoggedAndTheSaveStands) {
  Build();
  spawnResult = base::Fail("xdg-open: not found");
  PressShortcut();
  PressShortcut();
  fake->Complete(fake->starts.back());
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Failed to open directory: xdg-open: not found"));
  EXPECT_EQ(MessageTextNow(), "Recording Saved: recording_2027-01-02_03-04-05.mp4");
}

TEST_F(ScreenRecorderTest, DestroyedWhileRecordingFinishesTheFileFirst) {
  Build();
  fake->finishOnFinishAll = true;
  PressShortcut();
  RunFor(0.5);
  // As the file is finished: the stop was asked and what the message line says then.
  int stopsBefore = -1;
  std::string lastMessage;
  fake->onRecordingComplete.Subscribe([&] {
    stopsBefore = fake->stops;
    lastMessage = MessageTextNow();
  });
  scene->Destroy(&screen->Object());
  Frame(kFrame);  // both components are gone from here on
  EXPECT_EQ(stopsBefore, 1);
  EXPECT_EQ(lastMessage, "Recording Saved: recording_2027-01-02_03-04-05.mp4");
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Recording saved to: "));
  EXPECT_EQ(scene->Find("RecordingMessage"), nullptr);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, ""), 0);
}

struct NameCase {
  const char* name;
  std::vector<const char*> existing;  // files already in the folder
  std::vector<const char*> writing;   // recordings still being written
  const char* expected;
};

class RecordingNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordingNameTest, NeverTakesANameInUse) {
  const NameCase& c = GetParam();
  strata::testing::TempDir dir;
  for (const char* name : c.existing) std::ofstream(dir.path() / name) << "x";
  auto inUse = [&](const fs::path& file) {
    for (const char* name : c.writing)
      if (file == dir.path() / name) return true;
    return false;
  };
  EXPECT_EQ(UniqueRecordingPath(dir.path(), "2027-01-02_03-04-05", inUse), dir.path() / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordingNameTest,
    ::testing::Values(
        NameCase{"Free", {}, {}, "recording_2027-01-02_03-04-05.mp4"},
        NameCase{"Taken", {"recording_2027-01-02_03-04-05.mp4"}, {}, "recording_2027-01-02_03-04-05_2.mp4"},
        NameCase{"TwiceTaken",
                 {"recording_2027-01-02_03-04-05.mp4", "recording_2027-01-02_03-04-05_2.mp4"},
                 {},
                 "recording_2027-01-02_03-04-05_3.mp4"},
        NameCase{"LeftByACrash", {"recording_2027-01-02_03-04-05.part.mp4"}, {}, "recording_2027-01-02_03-04-05_2.mp4"},
        NameCase{"StillBeingWritten", {}, {"recording_2027-01-02_03-04-05.mp4"}, "recording_2027-01-02_03-04-05_2.mp4"},
        NameCase{"OtherSecond", {"recording_2027-01-02_03-04-06.mp4"}, {}, "recording_2027-01-02_03-04-05.mp4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingTime, FieldsAreZeroPaddedOnTheTwentyFourHourClock) {
  EXPECT_EQ(FormatRecordingTime(LocalTime(2031, 11, 9, 23, 0, 7)), "2031-11-09_23-00-07");
  EXPECT_EQ(FormatRecordingTime(LocalTime(999, 1, 1, 0, 0, 7)), "0999-01-01_00-00-07");
}

TEST_F(ScreenRecorderTest, SecondRecordingInTheSameSecondGetsItsOwnName) {
  Build();
  PressShortcut();
  PressShortcut();
  fake->writing = {fake->starts.back()};  // still being finished
  PressShortcut();
  ASSERT_EQ(fake->starts.size(), 2u);
  EXPECT_EQ(fake->starts[1].filename(), "recording_2027-01-02_03-04-05_2.mp4");
}

}  // namespace
}  // namespace strata::recording
