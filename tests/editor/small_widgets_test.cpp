// The small components on the manual clock: the link button's event and refusal, the button
// group's expand and collapse at a press, the tool tip's never-cancelled hide, and the range
// slider's label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/small_widgets.h"
#include "fixtures/scene_fixture.h"
#include "os/analytics.h"
#include "os/url_opener.h"

namespace strata::editor {
namespace {

// Widgets placed on the screen as a drawn frame would place them.
template <typename W>
struct Placed : W {
  using W::W;
  // Writes the inherited rectangle directly, so a press can be tested against the widget without a
  // drawing pass. The `this->` is needed because the base depends on the template parameter, and
  // an unqualified lastRect_ would not be looked up there.
  void Place(ui::Rect r) { this->lastRect_ = r; }
};

class SmallWidgetsTest : public testing::SceneFixture {};

TEST_F(SmallWidgetsTest, LinkButtonReportsTheClickThenOpensOnlyWebAddresses) {
  os::RecordingAnalytics analytics;
  analytics.StartDataCollection();
  std::vector<std::vector<std::string>> spawned;
  std::vector<size_t> eventsAtSpawn;
  // Stands in for launching a program: it keeps each argument list and the number of events
  // recorded by that moment, then answers Ok so the opener sees a successful launch. The count is
  // what lets the test check order as well as content.
  os::UrlOpener opener([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    eventsAtSpawn.push_back(analytics.events().size());
    return base::Status(base::Ok{});
  });
  scene->Backends().Provide<os::Analytics>(&analytics);
  scene->Backends().Provide<os::UrlOpener>(&opener);
  auto button = std::make_shared<ui::Button>("Site");
  auto* link = scene->CreateObject("Link")->AddComponent<ButtonLink>();
  link->Bind(button, "https://example.org/a?b=1");
  FirstFrame();

  button->UserClick();
  ASSERT_EQ(analytics.events().size(), 1u);
  EXPECT_EQ(analytics.events()[0].name, "ButtonLink_Click");
  EXPECT_EQ(analytics.events()[0].params, (os::EventParams{{"url", "https://example.org/a?b=1"}}));
  ASSERT_EQ(spawned.size(), 1u);
  // Looks only at the last argument, so the command in front of the address may differ between
  // platforms.
  EXPECT_EQ(spawned[0].back(), "https://example.org/a?b=1");
  EXPECT_EQ(eventsAtSpawn[0], 1u);  // the event went first

  // These go straight to OpenLink, past the button. The third has a web address inside it but
  // starts with a dash, so finding "https" somewhere in the text must not be enough to pass.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-x https://a.example", "ftp://a.example"}) {
    link->OpenLink(bad);
  }
  EXPECT_EQ(spawned.size(), 1u);
  // The two levels are added together, so a refusal may be logged as either; four means at least
  // one line for each refused address.
  EXPECT_GE(log.Count(base::LogLevel::Warning, "") + log.Count(base::LogLevel::Error, ""), 4);

  // Destroyed: the button no longer reaches it.
  scene->Destroy(&link->Object());
  StepSeconds(0.01);
  // The test's own shared pointer keeps the button alive after the component is destroyed, so this
  // click is valid and must simply find no listener.
  button->UserClick();
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(SmallWidgetsTest, ButtonGroupExpandsOnItsButtonAndCollapsesAtAPressOutside) {
  auto own = std::make_shared<Placed<ui::Panel>>("Add layer");
  auto main = own->Add(std::make_shared<Placed<ui::Button>>("Add layer"));
  auto group = own->Add(std::make_shared<Placed<ui::Panel>>("group"));
  auto media = group->Add(std::make_shared<Placed<ui::Button>>("Media"));
  // The rectangles are x, y, width, height: the main button covers y 0 to 20 and Media covers 30
  // to 50. So (50, 10) hits the first, (50, 40) the second and (500, 400) neither.
  main->Place({0, 0, 100, 20});
  media->Place({0, 30, 100, 20});
  auto* multi = scene->CreateObject("AddLayer")->AddComponent<MultiButton>();
  multi->mainButton = main;
  multi->buttonGroup = group;
  multi->ownElement = own;
  FirstFrame();
  EXPECT_FALSE(group->IsVisible());

  // Runs one frame with the pointer down. The release comes after the tick, so the component sees
  // the press during its update. No click is raised here, which is why the callers invoke
  // UserClick themselves.
  auto press = [&](float x, float y) {
    input.BeginFrame();
    input.MovePointer(x, y);
    input.PressPointer();
    clock.Advance(engine::Seconds(0.01));
    scene->Tick();
    input.ReleasePointer();
  };
  press(50, 10);
  main->UserClick();  // the click arrives after the frame, at the release
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Main Button Clicked"), 1);
  EXPECT_TRUE(multi->isExpanded);
  EXPECT_TRUE(group->IsVisible());
  press(50, 10);
  main->UserClick();  // only expands
  EXPECT_TRUE(group->IsVisible());
  // The group has to survive this press, because a button's click arrives only at the release;
  // collapsing now would hide Media before it could be clicked.
  press(50, 40);  // a button of the group: inside
  EXPECT_TRUE(group->IsVisible());
  StepSeconds(0.01);  // no press: nothing changes
  press(500, 400);  // empty screen
  EXPECT_FALSE(group->IsVisible());
  EXPECT_FALSE(multi->isExpanded);
}

TEST_F(SmallWidgetsTest, ToolTipHidesHalfASecondAfterEachExitEvenWhenThePointerCameBack) {
  auto target = std::make_shared<ui::Button>("Duplicate");
  auto tip = std::make_shared<ui::Label>("Makes a copy of this layer");
  auto* toolTip = scene->CreateObject("Tip")->AddComponent<ToolTip>();
  toolTip->element = target;
  toolTip->gmo_toolTip = tip;
  FirstFrame();
  EXPECT_FALSE(tip->IsVisible());

  struct Step {
    double at;
    const char* pointer;  // "enter", "exit" or "" (no move)
    bool shown;
  };
  // An exit at 0.20 schedules a hide for 0.70, and the return at 0.40 does not cancel it: still
  // shown at 0.69, gone at 0.71. The exit at 0.90 finds the tip already hidden, yet its hide at
  // 1.40 still removes the tip shown again at 1.00.
  const Step steps[] = {
      {0.10, "enter", true}, {0.20, "exit", true},  {0.40, "enter", true},
      {0.69, "", true},      {0.71, "", false},  // the first exit's hide, pointer still over it
      {0.90, "exit", false}, {1.00, "enter", true}, {1.39, "", true}, {1.41, "", false},
  };
  for (const auto& s : steps) {
    // Times are absolute, so the rows must stay in ascending order. The pointer event is raised
    // after the clock gets there, and visibility is read right after it.
    RunUntil(s.at);
    if (std::string(s.pointer) == "enter") target->OnPointerEnter.Raise();
    if (std::string(s.pointer) == "exit") target->OnPointerExit.Raise();
    EXPECT_EQ(tip->IsVisible(), s.shown) << "at " << s.at;
  }

  // Without a tip nothing happens at all.
  auto* bare = scene->CreateObject("Bare")->AddComponent<ToolTip>();
  bare->element = target;
  StepSeconds(0.01);
  target->OnPointerExit.Raise();
  StepSeconds(1);
}

TEST(RangeSliderAmountTextTable, FormatsAsTheLabelShowsIt) {
  struct Row {
    float value;
    bool percentage, whole;
    const char* suffix;
    const char* expected;
  };
  // Whole numbers are cut toward zero, so 75.6 gives 75 and -1.7 gives -1, and 1e12 stops at the
  // largest 32-bit int. Otherwise at most two decimals remain, without trailing zeros or a
  // negative zero. 0.125 and 0.375 are exact in binary, so they are true ties and go to the even
  // digit: 0.12 and 0.38.
  const Row rows[] = {
      {0.3f, false, true, "", "0"},       {0.8f, true, true, "", "80"},     {0.3f, false, false, "", "0.3"},
      {0.756f, true, true, "%", "75%"},   {1.0f, true, true, "%", "100%"},  {0.125f, false, false, "", "0.12"},
      {0.375f, false, false, "", "0.38"}, {2.0f, false, false, " s", "2 s"}, {-1.7f, false, true, "", "-1"},
      {-0.001f, false, false, "", "0"},   {1e12f, false, true, "", "2147483647"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(RangeSliderAmountText::FormatAmount(r.value, r.percentage, r.whole, r.suffix), r.expected)
        << r.value << " " << r.percentage << " " << r.whole;
}

TEST_F(SmallWidgetsTest, RangeLabelFollowsTheSliderUntilDestroyed) {
  auto slider = std::make_shared<ui::RangeSlider>("Opacity", 0, 1);
  auto label = std::make_shared<ui::Label>("");
  auto* amount = scene->CreateObject("Amount")->AddComponent<RangeSliderAmountText>();
  amount->slider = slider;
  amount->text = label;
  amount->percentage = true;
  amount->Suffix = "%";
  // Set before the first frame, so the label has to pick it up at its start and not from a change
  // event. 0.756 is 75.6 percent; with the whole-number option left at its default, the label
  // shows 75.
  slider->SetLowValue(0.756f);
  FirstFrame();
  EXPECT_EQ(label->Text(), "75% - 100%");
  slider->SetHighValue(0.8f);  // a panel's fill by code
  EXPECT_EQ(label->Text(), "75% - 80%");
  scene->Destroy(&amount->Object());
  StepSeconds(0.01);
  slider->SetLowValue(0.1f);
  EXPECT_EQ(label->Text(), "75% - 80%");
}

}  // namespace
}  // namespace strata::editor
