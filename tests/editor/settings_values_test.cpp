// The settings panel: what its start restores and writes, and what each control changes.
#include "editor/settings_values.h"

#include <gtest/gtest.h>

#include "editor/display_options.h"
#include "engine/camera.h"
#include "fixtures/layer_fixture.h"
#include "os/window_options.h"

namespace strata::editor {
namespace {

using engine::Color;

constexpr Color kSlot0{0.2f, 0.4f, 0.6f, 1};
constexpr Color kSlot1{0.8f, 0.6f, 0.4f, 1};
constexpr const char* kDownloadLine = "Downloading theme package from";

// Every preference key the panel or the appearance may write.
constexpr const char* kKeys[] = {kHideWatermarkKey, kHideBGLogoKey,  kBGColor1Key,     kBGColor2Key,
                                 kTransparentAppKey, kWindowTransparencyKey, kFullScreenKey, kAlwaysOnTopKey,
                                 kAllowClickThroughKey, "global_volume", "global_mute", "theme_url"};

class SettingsValuesTest : public strata::testing::LayerSceneFixture {
 protected:
  // The Viewer's settings objects: the settings manager, the camera with its colour cycle, the
  // watermark, the logo, the appearance component and then the panel, which starts after it.
  void Build(bool withAppearance = true) {
    BuildScene();
    scene->Backends().Provide<os::WindowOptions>(&window);
    auto* cam = scene->CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<engine::Camera>();
    camera->backgroundColor = {0, 0, 0, 1};
    changer = cam->AddComponent<BackgroundChanger>();
    changer->colors = {kSlot0, kSlot1};
    watermark = scene->CreateObject("Watermark");
    logo = scene->CreateObject("BGLogo");
    if (withAppearance) {
      display = scene->CreateObject("DisplayOptions")->AddComponent<DisplayOptions>();
      display->_bgChanger = engine::Ref<BackgroundChanger>(changer);
      display->_watermark = engine::Ref<engine::GameObject>(watermark);
      display->_bgLogo = engine::Ref<engine::GameObject>(logo);
    }
    panel = scene->CreateObject("SettingsPanel")->AddComponent<SettingsValues>();
  }
  // The keys of kKeys that hold a value, in that order.
  std::vector<std::string> StoredKeys() const {
    std::vector<std::string> out;
    for (const char* k : kKeys)
      if (prefs.HasKey(k)) out.push_back(k);
    return out;
  }

  os::NullWindowOptions window;
  engine::Camera* camera = nullptr;
  BackgroundChanger* changer = nullptr;
  engine::GameObject* watermark = nullptr;
  engine::GameObject* logo = nullptr;
  DisplayOptions* display = nullptr;
  SettingsValues* panel = nullptr;
};

// Nothing stored: every switch goes OFF, the sliders stand at the settings, and of all the keys
// only the two colours are written, opaque.
TEST_F(SettingsValuesTest, StartWithNothingStoredMovesTheSwitchesAndWritesOnlyTheColours) {
  Build();
  FirstFrame();
  ASSERT_TRUE(panel->Started());
  EXPECT_FLOAT_EQ(panel->_volumeSlider->Value(), 1.0f);
  EXPECT_FLOAT_EQ(panel->_windowTransparencySlider->Value(), 1.0f);
  EXPECT_EQ(panel->_themeUrlInput->Text(), "");
  for (auto* s : {&panel->_hideWatermarkButton, &panel->_hideBGLogoButton, &panel->_transparentAppSwitch,
                  &panel->_fullScreenSwitch, &panel->_alwaysOnTopSwitch, &panel->_allowClickThroughSwitch})
    EXPECT_FALSE((*s)->IsOn()) << (*s)->Label();
  EXPECT_TRUE(panel->_muteToogle->IsOn()) << "the sound plays";
  EXPECT_EQ(StoredKeys(), (std::vector<std::string>{kBGColor1Key, kBGColor2Key}));
  EXPECT_EQ(prefs.GetString(kBGColor1Key), "336699FF");
  EXPECT_EQ(prefs.GetString(kBGColor2Key), "CC9966FF");
  EXPECT_EQ(window.calls(), 0) << "OFF only moves a switch";
  EXPECT_TRUE(changer->Enabled());
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 0);
}

// Everything stored ON: the switches stay ON, the stored options are applied, transparent app
// leaves the background transparent black, and still only the colours are written again.
TEST_F(SettingsValuesTest, StartWithEverythingStoredAppliesItAndWritesOnlyTheColours) {
  prefs.SetFloat("global_volume", 0.3f);
  prefs.SetInt("global_mute", 1);
  prefs.SetString("theme_url", "http://127.0.0.1:1/pack");
  prefs.SetInt(kHideWatermarkKey, 1);
  prefs.SetInt(kHideBGLogoKey, 1);
  prefs.SetString(kBGColor1Key, "FF000080");
  prefs.SetInt(kTransparentAppKey, 1);
  prefs.SetFloat(kWindowTransparencyKey, 0.5f);
  prefs.SetInt(kFullScreenKey, 1);
  prefs.SetInt(kAlwaysOnTopKey, 1);
  prefs.SetInt(kAllowClickThroughKey, 1);
  Build();
  FirstFrame();
  ASSERT_TRUE(panel->Started());
  EXPECT_FLOAT_EQ(panel->_volumeSlider->Value(), 0.3f);
  EXPECT_FALSE(panel->_muteToogle->IsOn()) << "muted";
  EXPECT_EQ(panel->_themeUrlInput->Text(), "http://127.0.0.1:1/pack");
  for (auto* s : {&panel->_hideWatermarkButton, &panel->_hideBGLogoButton, &panel->_transparentAppSwitch,
                  &panel->_fullScreenSwitch, &panel->_alwaysOnTopSwitch, &panel->_allowClickThroughSwitch})
    EXPECT_TRUE((*s)->IsOn()) << (*s)->Label();
  EXPECT_FALSE(watermark->ActiveSelf());
  EXPECT_FALSE(logo->ActiveSelf());
  EXPECT_TRUE(window.fullScreen());
  EXPECT_TRUE(window.alwaysOnTop());
  EXPECT_TRUE(window.clickThrough());
  EXPECT_FLOAT_EQ(window.opacity(), 0.5f) << "the stored transparency of a transparent app";
  EXPECT_FLOAT_EQ(panel->_windowTransparencySlider->Value(), 0.5f);
  // The colour stored with alpha 80 came back with it at the appearance start, and the panel
  // stores it again opaque.
  EXPECT_EQ(prefs.GetString(kBGColor1Key), "FF0000FF");
  EXPECT_EQ(changer->GetColor(0), (Color{1, 0, 0, 1}));
  EXPECT_EQ(panel->_bgColor1->Color(), (ui::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(prefs.GetString(kBGColor2Key), "CC9966FF");
  for (auto [key, value] : {std::pair{kTransparentAppKey, 1}, {kFullScreenKey, 1}, {kAllowClickThroughKey, 1},
                            {"global_mute", 1}, {kHideWatermarkKey, 1}})
    EXPECT_EQ(prefs.GetInt(key, -1), value) << key;
  EXPECT_FLOAT_EQ(prefs.GetFloat(kWindowTransparencyKey), 0.5f);
  // Only the settings manager's own start downloads the stored package.
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 1);
  EXPECT_FALSE(changer->Enabled());
  RunUntil(Now() + 3.0, 0.1);
  EXPECT_EQ(camera->backgroundColor, (Color{0, 0, 0, 0})) << "transparent app keeps transparent black";
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 1);
}

// The theme address goes to the settings manager once per commit (Enter or leaving the field),
// never per keystroke; leaving the field again with the same address starts nothing.
TEST_F(SettingsValuesTest, ThemeAddressIsCommittedOnceOnEnterOrLeaving) {
  Build();
  FirstFrame();
  const std::string url = "http://127.0.0.1:1/pack";
  for (size_t n = 1; n <= url.size(); ++n) panel->_themeUrlInput->UserEdit(url.substr(0, n));
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 0);
  EXPECT_FALSE(prefs.HasKey("theme_url"));
  panel->_themeUrlInput->UserSubmit();
  panel->_themeUrlInput->UserEndEdit();
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 1);
  EXPECT_EQ(settings->GetThemeUrl(), url);
  EXPECT_EQ(prefs.GetString("theme_url"), url);
  panel->_themeUrlInput->UserSelect();
  panel->_themeUrlInput->UserEndEdit();
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 1);
  panel->_themeUrlInput->UserEdit(url + "2");
  panel->_themeUrlInput->UserEndEdit();
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 2);
  EXPECT_EQ(settings->GetThemeUrl(), url + "2");
}

// Each control after the start: a tap flips the switch and its listener reads the new position.
TEST_F(SettingsValuesTest, ControlsChangeTheirSettings) {
  Build();
  FirstFrame();
  EXPECT_FALSE(panel->IsShown()) << "started, and hidden until its button is pressed";
  panel->OpenButton().UserClick();
  EXPECT_TRUE(panel->IsShown());
  panel->OpenButton().UserClick();
  EXPECT_FALSE(panel->IsShown());

  panel->_volumeSlider->UserSetValue(0.4f);
  EXPECT_FLOAT_EQ(settings->GetGlobalVolume(), 0.4f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("global_volume"), 0.4f);
  panel->_muteToogle->UserToggle();
  EXPECT_TRUE(settings->GetGlobalMute());
  EXPECT_FALSE(panel->_muteToogle->IsOn());
  panel->_muteToogle->UserToggle();
  EXPECT_FALSE(settings->GetGlobalMute());
  EXPECT_TRUE(panel->_muteToogle->IsOn());

  panel->_hideWatermarkButton->UserToggle();
  EXPECT_FALSE(watermark->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideWatermarkKey, -1), 1);
  panel->_hideWatermarkButton->UserToggle();
  EXPECT_TRUE(watermark->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideWatermarkKey, -1), 0);
  panel->_hideBGLogoButton->UserToggle();
  EXPECT_FALSE(logo->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideBGLogoKey, -1), 1);

  // A picked colour is opaque, shows on the swatch and is stored.
  panel->_bgColor2->UserSetColor({0, 1, 0, 0.25f});
  EXPECT_EQ(changer->GetColor(1), (Color{0, 1, 0, 1}));
  EXPECT_EQ(prefs.GetString(kBGColor2Key), "00FF00FF");
  EXPECT_EQ(panel->_bgColor2->Color(), (ui::Rgba{0, 1, 0, 1}));

  for (auto [control, key] : {std::pair{&panel->_fullScreenSwitch, kFullScreenKey},
                              {&panel->_alwaysOnTopSwitch, kAlwaysOnTopKey}}) {
    (*control)->UserToggle();
    EXPECT_EQ(prefs.GetInt(key, -1), 1) << key;
  }
  EXPECT_TRUE(window.fullScreen());
  EXPECT_TRUE(window.alwaysOnTop());
  panel->_fullScreenSwitch->UserToggle();
  EXPECT_FALSE(window.fullScreen());
  EXPECT_EQ(prefs.GetInt(kFullScreenKey, -1), 0);
}

// The transparency slider stores and applies only while transparent app is ON; the switch stops
// and resumes the colour cycling and takes the window's opacity with it.
TEST_F(SettingsValuesTest, WindowTransparencyFollowsTheTransparentAppSwitch) {
  Build();
  FirstFrame();
  panel->_windowTransparencySlider->UserSetValue(0.6f);
  EXPECT_FALSE(prefs.HasKey(kWindowTransparencyKey));
  EXPECT_FLOAT_EQ(window.opacity(), 1.0f);

  RunUntil(Now() + 0.5, 0.1);
  panel->_transparentAppSwitch->UserToggle();
  EXPECT_EQ(prefs.GetInt(kTransparentAppKey, -1), 1);
  EXPECT_FALSE(changer->Enabled());
  EXPECT_FLOAT_EQ(window.opacity(), 0.6f) << "the slider's value applies once the app is transparent";
  const Color frozen = camera->backgroundColor;
  const float progress = changer->TransitionTime();
  RunUntil(Now() + 1.0, 0.1);
  EXPECT_EQ(camera->backgroundColor, frozen);
  panel->_windowTransparencySlider->UserSetValue(0.4f);
  EXPECT_FLOAT_EQ(prefs.GetFloat(kWindowTransparencyKey), 0.4f);
  EXPECT_FLOAT_EQ(window.opacity(), 0.4f);

  panel->_transparentAppSwitch->UserToggle();
  EXPECT_EQ(prefs.GetInt(kTransparentAppKey, -1), 0);
  EXPECT_TRUE(changer->Enabled());
  EXPECT_FLOAT_EQ(window.opacity(), 1.0f) << "an opaque window again";
  EXPECT_FLOAT_EQ(prefs.GetFloat(kWindowTransparencyKey), 0.4f) << "kept for the next time";
  StepSeconds(0.1);
  EXPECT_NEAR(changer->TransitionTime(), progress + 0.05f, 1e-4f) << "resumed from where it stopped";
  EXPECT_EQ(log.Count(base::LogLevel::Info, "BGSetVisible: True"), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "BGSetVisible: False"), 1);
}

// Toggling click-through logs the panel's line and then the appearance's, with the same value.
TEST_F(SettingsValuesTest, ClickThroughLogsItsPairOfLines) {
  Build();
  FirstFrame();
  for (bool expected : {true, false}) {
    log.Clear();
    panel->_allowClickThroughSwitch->UserToggle();
    const std::string v = expected ? "True" : "False";
    auto lines = log.Texts(base::LogLevel::Info);
    ASSERT_EQ(lines.size(), 2u) << v;
    EXPECT_EQ(lines[0], "UpdateAllowClickThrough: " + v);
    EXPECT_EQ(lines[1], "SetAllowClickThrough: " + v);
    EXPECT_EQ(prefs.GetInt(kAllowClickThroughKey, -1), expected ? 1 : 0);
  }
}

// Without the appearance component the panel still fills and listens; its appearance steps say
// why they do nothing.
TEST_F(SettingsValuesTest, WithoutTheAppearanceComponentThePanelStillStarts) {
  Build(/*withAppearance=*/false);
  FirstFrame();
  EXPECT_TRUE(panel->Started());
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "appearance options have not started"));
  panel->_hideWatermarkButton->UserToggle();
  EXPECT_TRUE(watermark->ActiveSelf());
  panel->_volumeSlider->UserSetValue(0.5f);
  EXPECT_FLOAT_EQ(settings->GetGlobalVolume(), 0.5f);
}

}  // namespace
}  // namespace strata::editor
