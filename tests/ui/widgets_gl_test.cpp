// The widget tree drawn by ImGui in a real GL window under a virtual display: a few frames draw
// without fault, and a mouse click delivered through SDL reaches the button's listener after
// the frame, not during it. Saves test-output/ui/widgets.png for a person to look at.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "render/gl_context.h"
#include "render/render_test_util.h"
#include "ui/imgui_layer.h"
#include "ui/widget_tree.h"

namespace strata::ui {
namespace {

constexpr int kWidth = 480, kHeight = 360;

void SaveFrame(const std::string& name) { render::testing::SaveFramebuffer(kWidth, kHeight, name, "ui"); }

class WidgetsRenderedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::GlContextOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.visible = true;  // the pointer can only enter a mapped window
    auto ctx = render::GlContext::Create(o);
    ASSERT_TRUE(ctx) << ctx.error();
    context = std::move(*ctx);
    auto layer = ImGuiLayer::Create(context->Window());
    ASSERT_TRUE(layer) << layer.error();
    imgui = std::move(*layer);

    auto& root = tree.Root();
    button = root.Make<Button>("Press me");
    toggle = root.Make<Toggle>("Enabled");
    slider = root.Make<Slider>("Volume", 0, 1);
    range = root.Make<RangeSlider>("Opacity", 0, 1);
    dropdown = root.Make<Dropdown>("Order");
    dropdown->SetOptions({"Random", "Ascending", "Decending"});
    auto list = root.Make<ScrollList>("Items", 80);
    for (int i = 0; i < 6; ++i) list->Make<Label>("Row " + std::to_string(i));
    name = root.Make<InputField>("Name");
    name->SetText("New Layer");
    root.Make<ColorSwatch>("##swatch", Rgba{0.9f, 0.3f, 0.2f, 1});
  }
  void TearDown() override {
    imgui.reset();
    context.reset();
  }

  // One frame as the program runs it: events, draw, render, then the queued user actions.
  void Frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) imgui->ProcessEvent(e);
    imgui->NewFrame();
    tree.Draw({0, 0, float(kWidth), float(kHeight)});
    imgui->Render();
    context->Swap();
    tree.DispatchQueued();
  }

  // A press and release at (x, y) as ImGui sees the pointer, a frame after each step; the
  // override stays on at the release point.
  void Tap(float x, float y) {
    imgui->OverridePointer(x, y, false);
    Frame();
    imgui->OverridePointer(x, y, true);
    Frame();
    imgui->OverridePointer(x, y, false);
    Frame();
  }

  void PushButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(context->Window());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }

  std::unique_ptr<render::GlContext> context;
  std::unique_ptr<ImGuiLayer> imgui;
  WidgetTree tree{"Rendered"};
  std::shared_ptr<Button> button;
  std::shared_ptr<Toggle> toggle;
  std::shared_ptr<Slider> slider;
  std::shared_ptr<RangeSlider> range;
  std::shared_ptr<Dropdown> dropdown;
  std::shared_ptr<InputField> name;
};

TEST_F(WidgetsRenderedTest, DrawsFramesAndRecordsWhereEachWidgetIs) {
  for (int i = 0; i < 3; ++i) Frame();
  for (Widget* w : std::initializer_list<Widget*>{button.get(), toggle.get(), slider.get(), range.get(), dropdown.get()}) {
    EXPECT_FALSE(w->LastRect().Empty()) << w->Label();
    EXPECT_TRUE(tree.Region().Contains(w->LastRect().x, w->LastRect().y)) << w->Label();
  }
  // Widgets stack downwards in the order they were added.
  EXPECT_LT(button->LastRect().y, toggle->LastRect().y);
  EXPECT_LT(toggle->LastRect().y, slider->LastRect().y);
  auto hits = tree.WidgetsAt(button->LastRect().x + 2, button->LastRect().y + 2);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits.front(), button);  // innermost first, the root last
  EXPECT_EQ(hits.back(), tree.RootPtr());
  EXPECT_FALSE(tree.TextFieldHasFocus());
  EXPECT_FALSE(imgui->TextFieldHasFocus());
  SaveFrame("widgets");

  // Hiding a widget takes it out of the drawing and of the hit test.
  button->SetVisible(false);
  Frame();
  EXPECT_TRUE(button->LastRect().Empty());
}

TEST_F(WidgetsRenderedTest, MouseClicksReachListenersAfterTheFrame) {
  Frame();
  const Rect r = button->LastRect();
  ASSERT_FALSE(r.Empty());
  int clicks = 0, enters = 0;
  bool duringDraw = true;
  button->OnClick.Subscribe([&] {
    ++clicks;
    duringDraw = tree.IsDrawing();
  });
  button->OnPointerEnter.Subscribe([&] { ++enters; });

  // Bring the pointer over the button; SDL learns of it from the display server.
  const int cx = int(r.x + r.width / 2), cy = int(r.y + r.height / 2);
  SDL_WarpMouseInWindow(context->Window(), cx, cy);
  // A loaded machine's virtual display can take a while; a display that never hands the window
  // the pointer says nothing about the widgets.
  for (int i = 0; i < 300 && SDL_GetMouseFocus() != context->Window(); ++i) {
    SDL_Delay(10);
    SDL_WarpMouseInWindow(context->Window(), cx, cy);
    Frame();
  }
  if (SDL_GetMouseFocus() != context->Window()) GTEST_SKIP() << "the virtual display gave the window no pointer";
  Frame();
  EXPECT_TRUE(button->IsHovered());
  EXPECT_EQ(enters, 1);

  PushButton(SDL_MOUSEBUTTONDOWN, cx, cy);
  Frame();  // pressed: ImGui makes the button active
  EXPECT_EQ(clicks, 0);
  PushButton(SDL_MOUSEBUTTONUP, cx, cy);
  Frame();  // released over it: clicked, queued and dispatched after drawing
  Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(duringDraw);

  // The drawn switch: a tap flips it, and its listener reads the new position.
  std::vector<bool> seen;
  toggle->OnValueChanged.Subscribe([&](bool) { seen.push_back(toggle->IsOn()); });
  const Rect t = toggle->LastRect();
  const int tx = int(t.x + 6), ty = int(t.y + t.height / 2);
  SDL_WarpMouseInWindow(context->Window(), tx, ty);
  for (int i = 0; i < 3; ++i) {
    SDL_Delay(10);
    Frame();
  }
  ASSERT_TRUE(toggle->IsOn());
  PushButton(SDL_MOUSEBUTTONDOWN, tx, ty);
  Frame();
  PushButton(SDL_MOUSEBUTTONUP, tx, ty);
  Frame();
  Frame();
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(seen, std::vector<bool>{false});
  SaveFrame("widgets_switch_off");
}

TEST_F(WidgetsRenderedTest, ClickHandlerThatRemovesItsButtonKeepsDrawing) {
  Frame();
  std::weak_ptr<Button> handle = button;
  button->OnClick.Subscribe([&] { handle.lock()->RemoveFromParent(); });
  tree.Post(button, [](Widget& w) { static_cast<Button&>(w).UserClick(); });
  button.reset();
  tree.DispatchQueued();
  EXPECT_TRUE(handle.expired());
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_FALSE(toggle->LastRect().Empty());
}

// The pointer as ImGui sees it, set frame by frame: no display server in between.
TEST_F(WidgetsRenderedTest, RangeHandlesDragWithinBoundsAndMeetWithoutCrossing) {
  range->SetWidth(300);
  Frame();
  const Rect r = range->LastRect();
  ASSERT_FALSE(r.Empty());
  std::vector<std::pair<float, float>> seen;
  range->OnValueChanged.Subscribe([&](float lo, float hi) { seen.push_back({lo, hi}); });
  const float cy = r.y + r.height / 2;
  auto drag = [&](float fromX, float toX) {
    imgui->OverridePointer(fromX, cy, false);
    Frame();
    imgui->OverridePointer(fromX, cy, true);
    Frame();
    for (int i = 1; i <= 4; ++i) {
      imgui->OverridePointer(fromX + (toX - fromX) * float(i) / 4, cy, true);
      Frame();
    }
    imgui->OverridePointer(toX, cy, false);
    Frame();
    Frame();
  };
  const float left = r.x + 2, right = r.x + 298;
  // The low knob (at the left end) dragged to the middle.
  drag(left + 8, r.x + 150);
  EXPECT_NEAR(range->LowValue(), 0.5f, 0.05f);
  EXPECT_EQ(range->HighValue(), 1.0f);
  SaveFrame("range_low_dragged");
  // The high knob dragged far past the low one, and past the left end: it stops at the low one.
  drag(right - 8, r.x - 100);
  EXPECT_EQ(range->HighValue(), range->LowValue());
  // Both at one place: a press to their right takes the high knob, past the right end: the max.
  const float both = r.x + 2 + range->LowValue() * (r.width - 4);
  drag(both + 3, right + 200);
  EXPECT_EQ(range->HighValue(), 1.0f);
  EXPECT_NEAR(range->LowValue(), 0.5f, 0.05f);
  ASSERT_FALSE(seen.empty());
  for (auto [lo, hi] : seen) {
    EXPECT_LE(lo, hi);
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
  }
  imgui->ReleasePointerOverride();
}

TEST_F(WidgetsRenderedTest, SwitchMovesByCodeWithoutNotifyingAndFlipsOnATap) {
  int notified = 0;
  toggle->OnValueChanged.Subscribe([&](bool) { ++notified; });
  Frame();
  toggle->SetIsOn(false);
  Frame();
  EXPECT_EQ(notified, 0);
  SaveFrame("switch_off_by_code");
  const Rect t = toggle->LastRect();
  const float x = t.x + 6, y = t.y + t.height / 2;
  Tap(x, y);
  Frame();
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_EQ(notified, 1);
  imgui->ReleasePointerOverride();
}

// A tap on a colour picker's swatch opens its hue wheel and tells the picker's owner, once.
TEST_F(WidgetsRenderedTest, ColourPickerTapOpensTheWheelAndSaysSo) {
  auto picker = tree.Root().Make<ColorPicker>("Text colour", Rgba{0.2f, 0.6f, 0.9f, 1});
  int opened = 0, changed = 0;
  picker->OnOpen.Subscribe([&] { ++opened; });
  picker->OnValueChanged.Subscribe([&](const Rgba&) { ++changed; });
  Frame();
  const Rect r = picker->LastRect();
  ASSERT_FALSE(r.Empty());
  ASSERT_LT(r.y + r.height, kHeight) << "the swatch is drawn inside the window";
  const float x = r.x + r.width / 2, y = r.y + r.height / 2;
  Tap(x, y);
  Frame();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(changed, 0) << "opening chooses nothing";
  SaveFrame("colour_picker_open");
  imgui->ReleasePointerOverride();
}

TEST_F(WidgetsRenderedTest, TextSetByCodeWhileTheUserTypesIsTheTextShown) {
  Frame();
  const Rect f = name->LastRect();
  const float x = f.x + 20, y = f.y + f.height / 2;
  auto type = [&](const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(context->Window());
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
    Frame();
    Frame();
  };
  Tap(x, y);
  ASSERT_TRUE(name->HasFocus());
  type("abc");
  EXPECT_NE(name->Text().find("abc"), std::string::npos) << name->Text();  // at the click
  name->SetText("Replaced");  // a panel's fill while the user is in the field
  Frame();
  Frame();
  type("d");  // ImGui must not write its old copy back
  EXPECT_EQ(name->Text().rfind("Replaced", 0), 0u) << name->Text();
  SaveFrame("text_set_by_code");
  imgui->ReleasePointerOverride();
}

}  // namespace
}  // namespace strata::ui
