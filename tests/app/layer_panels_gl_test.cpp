// The four layer panels drawn by ImGui in a real window under a virtual display, each bound to
// a layer of its kind in a Viewer scene: every row is drawn, in fill order, the value text on
// its slider's line, and a tap on the text colour swatch reaches the layer. Saves
// test-output/app/panel_<kind>.png for a person to look at.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/viewer_scene.h"
#include "editor/binural_layer_values.h"
#include "editor/media_layer_values.h"
#include "editor/metronome_layer_values.h"
#include "editor/text_layer_values.h"
#include "editor/widget_node.h"
#include "engine/audio_listener.h"
#include "fixtures/scene_fixture.h"
#include "layers/text_layer.h"
#include "render/gl_context.h"
#include "render/null_renderer.h"
#include "render/render_test_util.h"
#include "settings/file_path_util.h"
#include "ui/imgui_layer.h"
#include "ui/widget_tree.h"

namespace strata::app {
namespace {

constexpr int kWidth = 480, kHeight = 900;

void SaveFrame(const std::string& name) { render::testing::SaveFramebuffer(kWidth, kHeight, name, "app"); }

class LayerPanelsRenderedTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    render::GlContextOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.visible = true;  // the pointer can only enter a mapped window
    auto ctx = render::GlContext::Create(o);
    ASSERT_TRUE(ctx) << ctx.error();
    context = std::move(*ctx);
    auto layer = ui::ImGuiLayer::Create(context->Window());
    ASSERT_TRUE(layer) << layer.error();
    imgui = std::move(*layer);
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    scene->Backends().Provide<render::Renderer>(&renderer);
    scene->Backends().Provide<engine::AudioListener>(&listener);
    viewer = BuildViewerScene(*scene, Templates());
    pane = scene->CreateObject("RightPane");
    pane->AddComponent<editor::WidgetNode>();
    tree.Root().AddChild(editor::WidgetNode::PanelOf(*pane).shared_from_this());
    FirstFrame();
  }
  void TearDown() override {
    scene.reset();
    templates.reset();
    imgui.reset();
    context.reset();
  }

  // One frame as the program runs it: the scene, then events, draw, render, queued actions.
  void Frame() {
    StepSeconds(0.05);
    SDL_Event e;
    while (SDL_PollEvent(&e)) imgui->ProcessEvent(e);
    imgui->NewFrame();
    tree.Draw({0, 0, float(kWidth), float(kHeight)});
    imgui->Render();
    context->Swap();
    tree.DispatchQueued();
  }
  editor::LayerValues* OpenNew(layers::LayerTypes type) {
    auto* layer = viewer.layerManager->CreateLayer(type);
    Frame();
    auto* panel = scene->Instantiate(*viewer.layerManager->GetSettingsPrefab(type).get(), pane)
                      ->GetComponent<editor::LayerValues>();
    panel->SetValues(layer);
    for (int i = 0; i < 6; ++i) Frame();
    return panel;
  }

  render::NullRenderer renderer;
  engine::NullAudioListener listener;
  std::unique_ptr<render::GlContext> context;
  std::unique_ptr<ui::ImGuiLayer> imgui;
  ui::WidgetTree tree{"Panels"};
  ViewerScene viewer;
  engine::GameObject* pane = nullptr;
};

TEST_F(LayerPanelsRenderedTest, EachPanelDrawsItsRowsInFillOrder) {
  const struct {
    layers::LayerTypes type;
    const char* name;
  } kinds[] = {{layers::LayerTypes::Media, "media"},
               {layers::LayerTypes::Texts, "text"},
               {layers::LayerTypes::Binaural, "binaural"},
               {layers::LayerTypes::Metronome, "metronome"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    auto* panel = OpenNew(k.type);
    ASSERT_TRUE(panel->Listening());
    // Every visible control was drawn, inside the window, each below or beside the one before.
    float lastY = -1;
    for (const auto& w : panel->Controls().Children()) {
      if (!w->IsVisible()) continue;
      const ui::Rect& r = w->LastRect();
      EXPECT_FALSE(r.Empty()) << w->Label();
      EXPECT_LE(r.y + r.height, kHeight) << w->Label();
      if (w->SameLine())
        EXPECT_NEAR(r.y, lastY, 6) << w->Label();
      else
        EXPECT_GT(r.y, lastY) << w->Label();
      lastY = r.y;
    }
    SaveFrame("panel_" + std::string(k.name));
    scene->Destroy(&panel->Object());
    Frame();
  }
}

TEST_F(LayerPanelsRenderedTest, TappingTheTextColourSwatchWritesItIntoTheLayer) {
  auto* panel = static_cast<editor::TextLayerValues*>(OpenNew(layers::LayerTypes::Texts));
  auto* layer = dynamic_cast<layers::TextLayer*>(panel->Layer());
  ASSERT_NE(layer, nullptr);
  layer->_textColor = {0.2f, 0.4f, 0.8f, 0.5f};
  panel->TextColorPicker().SetColorWithoutNotify({0.2f, 0.4f, 0.8f, 0.5f});
  Frame();
  const ui::Rect r = panel->TextColorPicker().LastRect();
  ASSERT_FALSE(r.Empty());
  const float x = r.x + r.width / 2, y = r.y + r.height / 2;
  imgui->OverridePointer(x, y, false);
  Frame();
  imgui->OverridePointer(x, y, true);
  Frame();
  imgui->OverridePointer(x, y, false);
  Frame();
  Frame();
  EXPECT_EQ(layer->_textColor, (engine::Color{0.2f, 0.4f, 0.8f, 1}));
  SaveFrame("panel_text_colour_open");
  imgui->ReleasePointerOverride();
}

}  // namespace
}  // namespace strata::app
