// The editor as a person uses it in the real window: "Viewer" starts with the side panel beside
// the composition; the pointer (through ImGui's input) adds a media layer, whose row and panel
// appear; typing renames it; its row duplicates and deletes it; the button hides the editor and
// Tab shows it again. Each stage is saved under test-output/app/editor_*.png.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appearance_scene.h"
#include "app/program.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"
#include "editor/add_layer_button.h"
#include "editor/layer_info.h"
#include "editor/small_widgets.h"
#include "editor/widget_node.h"
#include "fixtures/scene_fixture.h"

namespace strata::app {
namespace {

namespace fs = std::filesystem;

void Save(const render::Image& image, const std::string& name) {
  const char* out = std::getenv("STRATA_TEST_OUTPUT");
  fs::path dir = fs::path(out ? out : "test-output") / "app";
  fs::create_directories(dir);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                      image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  IMG_SavePNG(s, (dir / (name + ".png")).c_str());
  SDL_FreeSurface(s);
}

class ViewerEditorProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("STRATA_PREFERENCES_FILE", (temp.path() / "config" / "preferences.json").c_str(), 1);
    setenv("STRATA_PERSISTENT_PATH", (temp.path() / "data").c_str(), 1);
    setenv("STRATA_CACHE_PATH", (temp.path() / "cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Options options;
    options.maxFrames = 3000;  // a bound, should a step never come
    program = Program::Create(options);
    ASSERT_TRUE(program);
    ASSERT_NE(program->ImGui(), nullptr);
  }
  void TearDown() override {
    if (program && program->ImGui()) program->ImGui()->ReleasePointerOverride();
    program.reset();
  }

  std::vector<editor::LayerInfo*> Rows() const {
    std::vector<editor::LayerInfo*> out;
    for (auto& c : built.leftPane->Children())
      if (!c->BeingDestroyed()) out.push_back(c->GetComponent<editor::LayerInfo>());
    return out;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (auto* r : Rows()) out.push_back(r->Title().Text());
    return out;
  }
  editor::LayerValues* Panel() const { return built.layerList->OpenPanel(); }
  static bool Drawn(const ui::Widget& w) { return w.IsVisibleInHierarchy() && !w.LastRect().Empty(); }

  // A tap in the middle of `w`: pointer over it, pressed, released, one frame each.
  void Tap(const ui::Widget& w) {
    const auto r = w.LastRect();
    const float x = r.x + r.width / 2, y = r.y + r.height / 2;
    pointer.push_back({x, y, false});
    pointer.push_back({x, y, true});
    pointer.push_back({x, y, false});
  }
  void Shot(const std::string& name) {
    auto image = program->GetRenderer().ReadPixels();
    ASSERT_TRUE(image) << image.error();
    Save(*image, name);
    shots.push_back(name);
  }
  static void PushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.sym = key;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      SDL_PushEvent(&e);
    }
  }
  void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(program->Context().Window());
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    SDL_PushEvent(&e);
  }

  struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  struct PointerState {
    float x, y;
    bool down;
  };

  int Run(std::vector<Step> steps) {
    program->RegisterScene("Viewer", [this, steps](Program& p, engine::Scene& scene, engine::Scene& templates) {
      viewer = BuildViewerScene(scene, templates);
      BuildAppearance(scene, viewer, DefaultLogoFile(scene));
      built = BuildViewerEditor(scene, templates, viewer);
      BuildSettingsPanel(scene, built.settingsSlot);
      auto hooks = EditorHooks(p, scene, viewer, built);
      hooks.afterDraw = [this, steps, &p] {
        ++frames;
        if (p.CurrentScene()->GetInput().GetKeyDown(engine::Key::Up)) upReachedTheScene = true;
        // The pointer moves first: one state per frame, seen by ImGui from the next frame on.
        if (!pointer.empty()) {
          p.ImGui()->OverridePointer(pointer.front().x, pointer.front().y, pointer.front().down);
          pointer.erase(pointer.begin());
          return;
        }
        if (next >= steps.size()) return;
        if (!steps[next].ready()) return;
        reached.push_back(steps[next].name);
        steps[next].act();
        ++next;
        if (next == steps.size()) p.RequestQuit();
      };
      return hooks;
    });
    return program->Run("Viewer");
  }

  strata::testing::TempDir temp;
  std::unique_ptr<Program> program;
  ViewerScene viewer;
  ViewerEditor built;
  std::vector<PointerState> pointer;
  size_t next = 0;
  int frames = 0;
  std::vector<std::string> reached, shots;
  float fontPixels = 0;
  bool upReachedTheScene = false;
  ui::Rect panelRect;
};

TEST_F(ViewerEditorProgramTest, AddRenameDuplicateDeleteAndHideTheEditor) {
  editor::AddLayerButton* media = nullptr;
  std::vector<Step> steps = {
      {"editor shown",
       [&] { return frames >= 3 && Drawn(editor::WidgetNode::PanelOf(*built.host)); },
       [&] {
         Shot("editor_start");
         fontPixels = program->ImGui()->FontPixels();
         panelRect = built.view->PanelTree().Region();
         for (auto& c : built.host->GetComponentsInChildren<editor::AddLayerButton>(true))
           if (c->_ltype == layers::LayerTypes::Media) media = c;
         auto* add = built.host->GetComponentsInChildren<editor::MultiButton>(true).front();
         Tap(*add->mainButton.lock());
       }},
      {"add group open", [&] { return media && Drawn(media->GetButton()); }, [&] { Tap(media->GetButton()); }},
      {"row and panel",
       [&] { return Rows().size() == 1 && Panel() && Panel()->Listening() && Drawn(Panel()->NameInput()); },
       [&] {
         Shot("editor_media_added");
         Tap(Panel()->NameInput());
       }},
      // An arrow key while the field holds the keyboard is the field's, not the layer manager's.
      {"name field focused",
       [&] { return Panel()->NameInput().HasFocus() && program->ImGui()->WantsKeyboard(); },
       [&] {
         PushKey(SDLK_UP);
         PushText(" 2");
       }},
      {"renamed row",
       [&] { return Titles() == std::vector<std::string>{"New Layer 2"}; },
       [&] {
         Shot("editor_renamed");
         Tap(Rows()[0]->DuplicateButton());
       }},
      {"duplicated",
       [&] {
         return Titles() == std::vector<std::string>{"New Layer 2", "New Layer 2 (Copy)"} && Panel() &&
                Panel()->Listening() && Panel()->NameInput().Text() == "New Layer 2 (Copy)" &&
                Drawn(Rows()[1]->DeleteButton());
       },
       [&] {
         Shot("editor_duplicated");
         Tap(Rows()[1]->DeleteButton());
       }},
      {"deleted",
       [&] {
         return Titles() == std::vector<std::string>{"New Layer 2"} && !Panel() && built.notice->ActiveSelf() &&
                Drawn(built.view->ToggleButton());
       },
       [&] {
         Shot("editor_deleted");
         Tap(built.view->ToggleButton());
       }},
      {"hidden",
       // Once the click has let go of the keyboard: Tab is a shortcut only then.
       [&] {
         return !built.view->Shown() && !Drawn(editor::WidgetNode::PanelOf(*built.host)) &&
                !program->ImGui()->WantsKeyboard();
       },
       [&] {
         Shot("editor_hidden");
         PushKey(SDLK_TAB);
       }},
      {"shown by Tab",
       [&] { return built.view->Shown() && Drawn(editor::WidgetNode::PanelOf(*built.host)); },
       [&] { Shot("editor_shown_again"); }},
  };
  EXPECT_EQ(Run(steps), 0);
  EXPECT_EQ(reached.size(), steps.size()) << "stopped before: " << (reached.size() < steps.size() ? steps[reached.size()].name : "");
  // DejaVu Sans, at least 16 px in the 1280 x 720 window; the panel a quarter of the reference
  // width at the window's canvas scale (480 x 2/3).
  EXPECT_FALSE(upReachedTheScene);
  EXPECT_GE(fontPixels, 16);
  EXPECT_NEAR(panelRect.width, 320, 1);
  EXPECT_NEAR(panelRect.height, 720, 1);
  // The layers themselves: the copy is gone, the renamed layer stays switched off.
  ASSERT_EQ(viewer.layerContainer->ChildCount(), 1u);
  auto* layer = viewer.layerContainer->Child(0)->GetComponent<layers::BaseLayer>();
  EXPECT_EQ(layer->GetLayerName(), "New Layer 2");
  EXPECT_FALSE(layer->IsLayerEnabled());
}

TEST(EditorLayoutTest, PanelAndTextFollowTheWindowAndTheCanvasScale) {
  struct Case {
    float width, height, scale;
    bool shown;
    float panelWidth, fontPixels, toggleX;
  };
  const Case cases[] = {
      {1920, 1080, 1, true, 480, 24, 488},
      {1280, 720, 2.0f / 3, true, 320, 16, 320 + 8.0f * 2 / 3},
      {1280, 720, 2.0f / 3, false, 320, 16, 8.0f * 2 / 3},
      {3840, 2160, 2, true, 960, 48, 976},
      // A window narrower than the panel: the panel takes it all.
      {300, 1080, 0.72f, true, 300, 24 * 0.72f, 300 + 8 * 0.72f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.shown ? " shown" : " hidden"));
    auto l = LayoutEditor(c.width, c.height, c.scale, c.shown);
    EXPECT_FLOAT_EQ(l.panel.x, 0);
    EXPECT_FLOAT_EQ(l.panel.width, c.panelWidth);
    EXPECT_FLOAT_EQ(l.panel.height, c.height);
    EXPECT_FLOAT_EQ(l.fontPixels, c.fontPixels);
    EXPECT_FLOAT_EQ(l.toggle.x, c.toggleX);
    EXPECT_GT(l.toggle.width, 0);
  }
}

}  // namespace
}  // namespace strata::app
