// The editor's own widgets drawn by ImGui in a real window: the tool tip that hides half a
// second after the pointer leaves (pointer given to ImGui frame by frame, time on the manual
// clock), and the file browser's dialog worked from the keyboard. Saves PNGs under
// test-output/editor/ for a person to look at.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "editor/file_browser.h"
#include "editor/small_widgets.h"
#include "fixtures/scene_fixture.h"
#include "render/gl_context.h"
#include "render/render_test_util.h"
#include "ui/imgui_layer.h"
#include "ui/widget_tree.h"

namespace strata::editor {
namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 800, kHeight = 600;

void SaveFrame(const std::string& name) { render::testing::SaveFramebuffer(kWidth, kHeight, name, "editor"); }

class EditorRenderedTest : public testing::SceneFixture {
 protected:
  void SetUp() override {
    render::GlContextOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.visible = true;
    auto ctx = render::GlContext::Create(o);
    ASSERT_TRUE(ctx) << ctx.error();
    context = std::move(*ctx);
    auto layer = ui::ImGuiLayer::Create(context->Window());
    ASSERT_TRUE(layer) << layer.error();
    imgui = std::move(*layer);
  }
  void TearDown() override {
    scene.reset();
    browser.reset();
    imgui.reset();
    context.reset();
  }
  // One program frame of `dt` seconds: events, scene, draw, render, then the queued actions.
  void Frame(double dt = 0.02) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) imgui->ProcessEvent(e);
    StepSeconds(dt);
    glClearColor(0.2f, 0.25f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    imgui->NewFrame();
    tree.Draw({0, 0, 400, float(kHeight)});
    if (browser) browser->Draw(float(kWidth), float(kHeight));
    imgui->Render();
    context->Swap();
    tree.DispatchQueued();
    if (browser) browser->DispatchQueued();
  }
  void Key(SDL_Scancode code, SDL_Keycode sym) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.type = type;
      e.key.windowID = SDL_GetWindowID(context->Window());
      e.key.keysym.scancode = code;
      e.key.keysym.sym = sym;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      SDL_PushEvent(&e);
      Frame();
    }
    if (browser) browser->Model().WaitForListing();
    Frame();
  }

  std::unique_ptr<render::GlContext> context;
  std::unique_ptr<ui::ImGuiLayer> imgui;
  ui::WidgetTree tree{"Editor"};
  std::unique_ptr<FileBrowser> browser;
};

TEST_F(EditorRenderedTest, ToolTipShowsBelowItsButtonAndHidesHalfASecondAfterThePointerLeft) {
  auto button = tree.Root().Make<ui::Button>("Duplicate");
  auto tip = tree.Root().Make<ui::TipBox>("Makes a copy of this layer");
  tip->SetAnchor(button);
  auto* toolTip = scene->CreateObject("Tip")->AddComponent<ToolTip>();
  toolTip->element = button;
  toolTip->gmo_toolTip = tip;
  imgui->OverridePointer(600, 500, false);
  Frame();
  Frame();
  EXPECT_FALSE(tip->IsVisible());
  const ui::Rect b = button->LastRect();
  ASSERT_FALSE(b.Empty());

  imgui->OverridePointer(b.x + b.width / 2, b.y + b.height / 2, false);
  Frame();  // hovered: the enter is dispatched after this frame
  Frame();  // the tip is drawn (ImGui shows a new window from its second frame)
  Frame();
  ASSERT_TRUE(tip->IsVisible());
  EXPECT_FALSE(tip->LastRect().Empty());
  EXPECT_GE(tip->LastRect().y, b.y + b.height);  // below the button, not over it
  SaveFrame("tool_tip_shown");

  imgui->OverridePointer(600, 500, false);
  Frame();  // left
  const double leftAt = Now();
  while (Now() < leftAt + 0.45) Frame();
  EXPECT_TRUE(tip->IsVisible());
  while (Now() < leftAt + 0.55) Frame();
  EXPECT_FALSE(tip->IsVisible());
  Frame();
  EXPECT_TRUE(tip->LastRect().Empty());
  imgui->ReleasePointerOverride();
}

TEST_F(EditorRenderedTest, FileBrowserDialogWorksFromTheKeyboard) {
  const fs::path root = fs::canonical(temp.path());
  for (const char* d : {"Media", "beach", "Zoo"}) fs::create_directories(root / d);
  std::ofstream(root / "notes.txt") << "x";
  browser = std::make_unique<FileBrowser>(root.string());
  std::vector<std::string> picked;
  int cancels = 0;
  engine::FileDialogRequest r;
  r.pickMode = engine::PickMode::Folders;
  r.initialFolder = root.string();
  r.initialFileName = "Select A Folder of Images, Videos, or Audio Files";
  r.title = "Select";
  r.buttonText = "Select";
  auto show = [&] {
    browser->Show(r, [&](std::vector<std::string> p) { picked = p; }, [&] { ++cancels; });
    browser->Model().WaitForListing();
    Frame();
    Frame();
  };
  show();
  ASSERT_TRUE(browser->IsOpen());
  EXPECT_FALSE(browser->list->LastRect().Empty());
  EXPECT_FALSE(browser->submit->LastRect().Empty());
  SaveFrame("file_browser");

  Key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  Key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(browser->fileName->Text(), "Media");  // beach, Media, Zoo: sorted without regard to case
  Key(SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(browser->list->Selected(), 0);
  EXPECT_EQ(browser->fileName->Text(), "beach");
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN);  // into beach
  EXPECT_EQ(browser->Model().Folder(), (root / "beach").string());
  Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);  // back up, beach selected
  EXPECT_EQ(browser->Model().Folder(), root.string());
  SaveFrame("file_browser_back_up");
  EXPECT_TRUE(picked.empty());

  // The submit button, clicked with the pointer.
  const ui::Rect s = browser->submit->LastRect();
  for (bool down : {false, true, false}) {
    imgui->OverridePointer(s.x + s.width / 2, s.y + s.height / 2, down);
    Frame();
  }
  imgui->ReleasePointerOverride();
  EXPECT_EQ(picked, std::vector<std::string>{(root / "beach").string()});
  EXPECT_FALSE(browser->IsOpen());

  show();
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(browser->IsOpen());
}

}  // namespace
}  // namespace strata::editor
