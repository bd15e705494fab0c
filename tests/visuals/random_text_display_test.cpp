// The random text display on the manual clock: the lines of the text resource, one text at a
// time under the target for its display time, the order of the random draws, and the errors.
#include "visuals/random_text_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/resources.h"
#include "fixtures/scene_fixture.h"

namespace strata::visuals {
namespace {

class RandomTextDisplayTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    scene = std::make_unique<engine::Scene>("Opening", engine::SceneServices{&clock, &input, &scripted, &prefs, &paths});
    engine::Scene::SetCurrent(scene.get());
    auto* canvasObj = scene->CreateObject("Canvas");
    canvasObj->AddComponent<engine::Canvas>();
    target = scene->CreateObject("Texts", canvasObj);
    target->AddComponent<engine::RectTransform>()->Stretch();
    prefab = Templates().CreateObject("Random Text");
    auto* rt = prefab->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {800, 120};
    auto* label = prefab->AddComponent<engine::PlainTextLabel>();
    label->color = {0.9f, 0.8f, 1, 1};
    auto* display = scene->CreateObject("Random Texts", canvasObj);
    shower = display->AddComponent<RandomTextDisplay>();
    shower->textPrefab = prefab;
    shower->_targetLayer = target;
  }
  void WriteResource(const std::string& path, const std::string& text) {
    auto file = engine::ResourceFolder(paths) / (path + ".txt");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  engine::PlainTextLabel* ShownLabel() {
    auto* shown = shower->Shown();
    return shown ? shown->GetComponent<engine::PlainTextLabel>() : nullptr;
  }
  // Children of the target that are not on their way out.
  int LiveTexts() const {
    int n = 0;
    for (auto& c : target->Children()) n += c->BeingDestroyed() ? 0 : 1;
    return n;
  }

  engine::ScriptedRandom scripted;
  engine::GameObject* target = nullptr;
  engine::GameObject* prefab = nullptr;
  RandomTextDisplay* shower = nullptr;
};

TEST(RandomTextLines, SplitAtLineFeedsTrimmedBlanksDroppedRepeatsKept) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"spaces and tabs", "  one  \n\ttwo\t\n \t three \t ", {"one", "two", "three"}},
      {"CR LF endings", "one\r\ntwo\r\n", {"one", "two"}},
      {"bare CR does not split", "one\rtwo\rthree\r", {"one\rtwo\rthree"}},
      {"blank lines dropped", "\n\none\n   \n\t\r\n\ntwo\n\n", {"one", "two"}},
      {"repeats kept", "same\nother\nsame\nsame", {"same", "other", "same", "same"}},
      {"inner spaces kept", "  two  words here ", {"two  words here"}},
      {"no-break and ideographic spaces", "\xC2\xA0one\xE3\x80\x80\n\xE2\x80\x83two", {"one", "two"}},
      {"letters that end like spaces stay", "caf\xC3\xA9\n\xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},
      {"empty", "", {}},
      {"only blanks", " \n\t\n\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RandomTextDisplay::SplitLines(c.text), c.want) << c.what;
}

TEST_F(RandomTextDisplayTest, ShowsOneTextAtATimeForItsDurationDrawnInOrder) {
  WriteResource("Text/TextFile", "alpha\nbeta\r\n  gamma  \n");
  // Line, then font size, scale, x and y.
  scripted.QueueIndex(2);
  for (double u : {1.0, 0.5, 0.0, 1.0}) scripted.QueueUnit(u);
  scripted.QueueIndex(0);
  for (double u : {0.34875, 0.0, 0.75, 0.25}) scripted.QueueUnit(u);
  FirstFrame();
  EXPECT_EQ(shower->Texts(), (std::vector<std::string>{"alpha", "beta", "gamma"}));

  // The first text is there from the start frame, under the target, a copy of the template.
  auto* label = ShownLabel();
  ASSERT_NE(label, nullptr);
  engine::Ref<engine::GameObject> first = shower->Shown();
  EXPECT_EQ(first->Parent(), target);
  EXPECT_EQ(first->Name(), "Random Text");
  EXPECT_EQ(label->text, "gamma");
  EXPECT_EQ(label->fontSize, 100);  // the upper bound itself can be drawn
  EXPECT_EQ(label->color, (engine::Color{0.9f, 0.8f, 1, 1}));
  auto* rt = first->GetComponent<engine::RectTransform>();
  EXPECT_EQ(rt->localScale, (engine::Vec3{1.25f, 1.25f, 1.25f}));
  EXPECT_EQ(rt->anchoredPosition, (engine::Vec2{-500, 300}));
  EXPECT_EQ(rt->sizeDelta, (engine::Vec2{800, 120}));

  RunUntil(4.99);
  EXPECT_EQ(shower->Shown(), first.get());
  EXPECT_EQ(LiveTexts(), 1);

  // At 5 s the next one takes its place in the same frame; the first is gone after it.
  RunUntil(5.0);
  ASSERT_NE(ShownLabel(), nullptr);
  EXPECT_NE(shower->Shown(), first.get());
  EXPECT_EQ(LiveTexts(), 1);
  EXPECT_FALSE(first);
  EXPECT_EQ(ShownLabel()->text, "alpha");
  EXPECT_EQ(ShownLabel()->fontSize, 47);  // 47.9 with the fraction dropped
  rt = shower->Shown()->GetComponent<engine::RectTransform>();
  EXPECT_EQ(rt->localScale.x, 0.5f);
  EXPECT_EQ(rt->anchoredPosition, (engine::Vec2{250, -150}));

  // It goes on for as long as the component lives, one text at a time.
  RunUntil(30.0, 0.25);
  EXPECT_EQ(LiveTexts(), 1);
  EXPECT_TRUE(log.Texts(base::LogLevel::Error).empty());
}

TEST_F(RandomTextDisplayTest, ATextDestroyedByOthersIsFollowedOnTime) {
  WriteResource("Text/TextFile", "only line");
  FirstFrame();
  scene->Destroy(shower->Shown());
  RunUntil(5.0);
  ASSERT_NE(ShownLabel(), nullptr);
  EXPECT_EQ(ShownLabel()->text, "only line");
  EXPECT_EQ(LiveTexts(), 1);
}

TEST_F(RandomTextDisplayTest, MissingOrBlankResourceShowsNothing) {
  struct Case {
    const char* what;
    const char* resource;  // null: none
    std::vector<std::string> errors;
  } cases[] = {
      {"missing", nullptr,
       {"Text file not found or path is incorrect.", "No texts found in the specified file or file path is incorrect."}},
      {"blank", " \r\n\t\n", {"No texts found in the specified file or file path is incorrect."}},
  };
  for (const auto& c : cases) {
    SetUp();
    std::filesystem::remove_all(engine::ResourceFolder(paths));
    if (c.resource) WriteResource("Text/TextFile", c.resource);
    log.Clear();
    FirstFrame();
    RunUntil(Now() + 6);
    EXPECT_EQ(log.Texts(base::LogLevel::Error), c.errors) << c.what;
    EXPECT_EQ(target->ChildCount(), 0u) << c.what;
    EXPECT_EQ(shower->Shown(), nullptr) << c.what;
  }
}

TEST_F(RandomTextDisplayTest, ATemplateWithoutAPlainTextLabelStopsAtTheFirstCopy) {
  WriteResource("Text/TextFile", "one\ntwo");
  prefab = Templates().CreateObject("Rich Text");
  prefab->AddComponent<engine::RectTransform>();
  prefab->AddComponent<engine::TextLabel>();  // a rich-text label is not the plain one
  shower->textPrefab = prefab;
  FirstFrame();
  RunUntil(12.0, 0.5);
  EXPECT_EQ(log.Count(base::LogLevel::Error, "TextPrefab does not have a Text component."), 1);
  ASSERT_EQ(target->ChildCount(), 1u);  // the copy stays
  EXPECT_EQ(target->Child(0)->Name(), "Rich Text");
  EXPECT_EQ(shower->Shown(), nullptr);
}

TEST_F(RandomTextDisplayTest, TheResourceIsReadOnceAtStart) {
  WriteResource("Phrases/Calm", "first\n");
  shower->textFilePath = "Phrases/Calm";
  FirstFrame();
  WriteResource("Phrases/Calm", "changed\n");
  RunUntil(10.0);
  EXPECT_EQ(shower->Texts(), std::vector<std::string>{"first"});
  EXPECT_EQ(ShownLabel()->text, "first");
}

}  // namespace
}  // namespace strata::visuals
