// The "Viewer" scene as assembled for the program.
#include <gtest/gtest.h>

#include "app/viewer_scene.h"

#include "app/appearance_scene.h"
#include "editor/binural_layer_values.h"
#include "editor/media_layer_values.h"
#include "editor/metronome_layer_values.h"
#include "editor/text_layer_values.h"
#include "editor/widget_node.h"
#include "engine/audio_listener.h"
#include "engine/camera.h"
#include "engine/layout.h"
#include "fixtures/scene_fixture.h"
#include "audio/null_audio_device.h"
#include "layers/metronome_layer.h"
#include "layers/text_layer.h"
#include "tools/metronome_clicks.h"
#include "os/window_options.h"
#include "render/null_renderer.h"
#include "settings/file_path_util.h"

namespace strata::app {
namespace {

class ViewerSceneTest : public strata::testing::SceneFixture {};

TEST_F(ViewerSceneTest, ObjectsCarryTheTagsTheComponentsLookFor) {
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  for (const char* tag : {"MainCamera", "MainCanvas", "UILayer", "LayerContainer", "Manager"})
    EXPECT_NE(scene->FindWithTag(tag), nullptr) << tag;
  EXPECT_EQ(settings::SettingsManager::GetInstance(), v.settings);
  EXPECT_EQ(v.settings->LayerManager(), v.layerManager);
  // Planes: Bottom is the canvas's first child so it is drawn first; Top is drawn last.
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Bottom), v.canvas->Child(0));
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Top), v.canvas->Child(4));
  EXPECT_EQ(v.settings->GetDepthLayer(layers::DepthPosition::Top)->Name(), "Top");
  EXPECT_EQ(v.settings->GetFullPath(), *settings::FilePathUtil::GetLocalFolder("Themes"));
  FirstFrame();
  ASSERT_NE(v.layerManager->Caption(), nullptr);
  EXPECT_EQ(&v.layerManager->Caption()->Object(), v.uiLayer->Child(0));
  EXPECT_EQ(engine::Camera::Main(*scene)->backgroundColor, kViewerBackground);
  // The screen recorder is linked (it stays on) and its hidden message line sits in the UI
  // layer without answering the layer manager's tag search.
  EXPECT_TRUE(v.screenRecorder->Enabled());
  ASSERT_NE(v.screenRecorder->MessageObject(), nullptr);
  EXPECT_EQ(v.screenRecorder->MessageObject()->Parent(), v.uiLayer);
  EXPECT_EQ(scene->FindAllWithTag("UILayer"), std::vector<engine::GameObject*>{v.uiLayer});
  EXPECT_EQ(log.Count(base::LogLevel::Error, ""), 0);
}

TEST_F(ViewerSceneTest, TextLayersMadeOrLoadedUseTheProgramsTextTemplate) {
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  FirstFrame();
  auto* made = dynamic_cast<layers::TextLayer*>(v.layerManager->CreateLayer(layers::LayerTypes::Texts));
  ASSERT_NE(made, nullptr);
  // A load builds bare components from the file, which keeps no link to a template.
  auto* loaded = scene->CreateObject("Loaded", v.layerContainer)->AddComponent<layers::TextLayer>();
  loaded->_textColor = {1, 0.9f, 0.8f, 1};
  v.layerManager->RegisterLoadedLayers();
  for (auto* layer : {made, loaded}) {
    layer->_textInputType = layers::TextInputType::TextArea;
    layer->_inputText = "one\ntwo";
  }
  StepSeconds(0.02);
  for (auto* layer : {made, loaded}) {
    layer->SetLayerEnabled(true);
    ASSERT_FALSE(layer->TextObjects().empty());
    auto* label = layer->TextObjects().front()->GetComponent<engine::TextLabel>();
    EXPECT_EQ(label->fontSize, kTextObjectFontSize);
    EXPECT_EQ(label->outlineMeasure, engine::OutlineMeasure::FontSize);
    EXPECT_FLOAT_EQ(label->OutlineCanvasUnits(), 0.2f * kTextObjectFontSize / 4);
  }
  EXPECT_EQ(made->_textColor, kTextLayerColor);
  EXPECT_EQ(made->_outlineColor, kTextLayerOutline);
  EXPECT_EQ(loaded->_textColor, (engine::Color{1, 0.9f, 0.8f, 1}));  // a file's colours stay
  EXPECT_FALSE(log.Contains(base::LogLevel::Warning, "has no usable text object template"));
}

// The build's click files, linked in the metronome template: a metronome made in the program on
// the File click type plays them, rendered by the mixer, instead of falling back to Sine.
TEST_F(ViewerSceneTest, AMetronomeOnFileClicksPlaysTheClickFiles) {
  audio::Mixer mixer(48000);
  audio::NullAudioDevice device(mixer);
  scene->Backends().Provide<audio::Mixer>(&mixer);
  engine::NullAudioListener listener;
  scene->Backends().Provide<engine::AudioListener>(&listener);
  const std::filesystem::path data = paths.dataPath;
  ASSERT_TRUE(tools::WriteMetronomeClicks(data / kRegularClickFile, data / kAccentClickFile).ok());
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  FirstFrame();
  auto* layer = dynamic_cast<layers::MetronomeLayer*>(v.layerManager->CreateLayer(layers::LayerTypes::Metronome));
  ASSERT_NE(layer, nullptr);
  StepSeconds(0.01);
  layer->SetLayerEnabled(false);
  log.Clear();
  layer->SetClickType(layers::MetronomeClickType::File);
  EXPECT_EQ(layer->_clickType, layers::MetronomeClickType::File);
  EXPECT_FALSE(log.Contains(base::LogLevel::Error, "Falling back to Sine"));
  ASSERT_TRUE(layer->ClickClip() && layer->AccentClickClip());
  EXPECT_NE(layer->ClickClip(), layer->AccentClickClip());
  EXPECT_NEAR(layer->ClickClip()->Length(), 0.04, 1e-3);
  EXPECT_NEAR(layer->AccentClickClip()->Length(), 0.05, 1e-3);

  // Two beats at 120 per minute: the accent file, then the regular one, each on its beat.
  device.Render(4800);
  const auto start = mixer.SampleTime();
  layer->SetLayerEnabled(true);
  std::vector<float> out;
  for (int i = 0; i < 60; ++i) {
    StepSeconds(0.01);
    auto block = device.Render(480);
    out.insert(out.end(), block.begin(), block.end());
  }
  auto peakIn = [&](double from, double to) {
    float peak = 0;
    for (auto i = static_cast<size_t>(from * 48000); i < static_cast<size_t>(to * 48000); ++i)
      peak = std::max(peak, std::abs(out[2 * i]));
    return peak;
  };
  ASSERT_EQ(start, 4800);
  const float accent = peakIn(0, 0.06), silence = peakIn(0.1, 0.45), regular = peakIn(0.5, 0.56);
  EXPECT_GT(accent, 0.1f);
  EXPECT_GT(regular, 0.05f);
  EXPECT_EQ(silence, 0.0f);
  EXPECT_GT(accent, regular) << "the accent file is the louder";
  // The scene's and the template store's clips go back to the mixer before the mixer goes.
  scene.reset();
  templates.reset();
}

template <typename Panel>
bool HasPanel(engine::GameObject& obj) {
  return obj.GetComponent<Panel>() != nullptr;
}

// Every layer type a user creates opens a panel of its own kind; the Audio and Spirals types
// make media layers, whose title then names Media.
class ViewerPanelsTest : public strata::testing::SceneFixture {
 protected:
  // Outlive the scene, whose tear-down releases what its layers made.
  render::NullRenderer renderer;
  engine::NullAudioListener listener;
};

TEST_F(ViewerPanelsTest, EveryLayerTypeOpensTheSettingsPanelOfItsKind) {
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  scene->Backends().Provide<render::Renderer>(&renderer);
  scene->Backends().Provide<engine::AudioListener>(&listener);
  auto v = BuildViewerScene(*scene, Templates());
  auto* pane = scene->CreateObject("RightPane");
  pane->AddComponent<editor::WidgetNode>();
  FirstFrame();
  using layers::LayerTypes;
  struct Case {
    LayerTypes type;
    bool (*isKind)(engine::GameObject&);
    const char* title;
  } cases[] = {
      {LayerTypes::Media, HasPanel<editor::MediaLayerValues>, "Editing New Layer [ Media Layer ]"},
      {LayerTypes::Audio, HasPanel<editor::MediaLayerValues>, "Editing New Layer [ Media Layer ]"},
      {LayerTypes::Spirals, HasPanel<editor::MediaLayerValues>, "Editing New Layer [ Media Layer ]"},
      {LayerTypes::Texts, HasPanel<editor::TextLayerValues>, "Editing New Layer [ Texts Layer ]"},
      {LayerTypes::Binaural, HasPanel<editor::BinuralLayerValues>, "Editing New Layer [ Binaural Layer ]"},
      {LayerTypes::Metronome, HasPanel<editor::MetronomeLayerValues>, "Editing New Layer [ Metronome Layer ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto prefab = v.layerManager->GetSettingsPrefab(c.type);
    ASSERT_TRUE(prefab);
    EXPECT_TRUE(c.isKind(*prefab.get()));
    auto* layer = v.layerManager->CreateLayer(c.type);
    ASSERT_NE(layer, nullptr);
    StepSeconds(0.05);  // the new layer starts
    auto* panel = scene->Instantiate(*prefab.get(), pane)->GetComponent<editor::LayerValues>();
    panel->SetValues(layer);
    for (int i = 0; i < 5; ++i) StepSeconds(0.05);
    EXPECT_TRUE(panel->Listening());
    EXPECT_EQ(panel->Title().Text(), c.title);
    scene->Destroy(&panel->Object());
  }
}

// The logo lies behind every depth plane and the watermark over them, and the appearance
// component is linked to both and to the camera's colour cycle.
TEST_F(ViewerSceneTest, AppearanceContentSitsBehindAndAboveTheLayers) {
  render::NullRenderer renderer;
  scene->Backends().Provide<render::Renderer>(&renderer);
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  auto a = BuildAppearance(*scene, v, (temp.path() / "missing.png").string());
  EXPECT_EQ(v.canvas->Child(0), a.logo);
  EXPECT_EQ(v.canvas->Child(1)->Name(), "Bottom");
  EXPECT_EQ(v.canvas->Child(v.canvas->ChildCount() - 1), a.watermark);
  EXPECT_EQ(a.watermark->GetComponent<engine::TextLabel>()->text, kWatermarkText);
  EXPECT_EQ(&a.background->Object(), v.camera);
  ASSERT_GE(a.background->colors.size(), 2u);
  FirstFrame();
  EXPECT_EQ(editor::DisplayOptions::GetInstance(), a.display);
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "Background logo not loaded")) << "a missing file is a warning";
  EXPECT_FALSE(a.logo->GetComponent<engine::RawImage>()->Enabled()) << "and draws nothing, not a grey square";
  a.display->HideBGLogo();
  a.display->HideWatermark();
  EXPECT_FALSE(a.logo->ActiveSelf());
  EXPECT_FALSE(a.watermark->ActiveSelf());
}

// The settings panel starts with the scene, after the appearance component: stored window
// options and colours come back without the user opening the panel.
TEST_F(ViewerSceneTest, StoredWindowOptionsComeBackWithTheScene) {
  os::NullWindowOptions window;
  scene->Backends().Provide<os::WindowOptions>(&window);
  prefs.SetInt(editor::kFullScreenKey, 1);
  prefs.SetInt(editor::kAlwaysOnTopKey, 1);
  prefs.SetString(editor::kBGColor2Key, "102030FF");
  settings::FilePathUtil::SetDataPath(paths.dataPath);
  auto v = BuildViewerScene(*scene, Templates());
  auto a = BuildAppearance(*scene, v, (temp.path() / "missing.png").string());
  auto* panel = BuildSettingsPanel(*scene, nullptr);
  FirstFrame();
  EXPECT_TRUE(panel->Started());
  EXPECT_FALSE(panel->IsShown());
  EXPECT_TRUE(window.fullScreen());
  EXPECT_TRUE(window.alwaysOnTop());
  EXPECT_TRUE(panel->_fullScreenSwitch->IsOn());
  EXPECT_EQ(panel->_bgColor2->Color(), (ui::Rgba{0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
  EXPECT_EQ(a.display->GetBGColor2(), (engine::Color{0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
  EXPECT_FALSE(log.Contains(base::LogLevel::Warning, "appearance options have not started"));
}

}  // namespace
}  // namespace strata::app
