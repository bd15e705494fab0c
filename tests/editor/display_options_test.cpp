// The appearance component: its restore at start, its preference keys and its window operations.
#include "editor/display_options.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/camera.h"
#include "fixtures/scene_fixture.h"
#include "os/window_options.h"

namespace strata::editor {
namespace {

using engine::Color;

constexpr Color kSlot0{0.1f, 0.2f, 0.3f, 1};
constexpr Color kSlot1{0.4f, 0.5f, 0.6f, 1};

// A window system that refuses every operation.
class RefusingWindow final : public os::WindowOptions {
 public:
  base::Status SetFullScreen(bool) override { return base::Fail("refused"); }
  base::Status SetAlwaysOnTop(bool) override { return base::Fail("refused"); }
  base::Status SetWindowTransparency(float) override {
    return acceptOpacity ? base::Status(base::Ok{}) : base::Fail("no compositor");
  }
  base::Status SetClickThrough(bool) override { return base::Fail("not supported"); }
  bool acceptOpacity = false;
};

class DisplayOptionsTest : public strata::testing::SceneFixture {
 protected:
  // The appearance content: a cycler with the two user slots and one of the scene's own, a
  // watermark and a logo, and the appearance component linking them. Starts on FirstFrame().
  void Build() {
    auto* cam = scene->CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    changer = cam->AddComponent<BackgroundChanger>();
    changer->colors = {kSlot0, kSlot1, {0, 0, 0, 1}};
    watermark = scene->CreateObject("Watermark");
    logo = scene->CreateObject("BGLogo");
    display = scene->CreateObject("DisplayOptions")->AddComponent<DisplayOptions>();
    display->_bgChanger = engine::Ref<BackgroundChanger>(changer);
    display->_watermark = engine::Ref<engine::GameObject>(watermark);
    display->_bgLogo = engine::Ref<engine::GameObject>(logo);
  }
  BackgroundChanger* changer = nullptr;
  engine::GameObject* watermark = nullptr;
  engine::GameObject* logo = nullptr;
  DisplayOptions* display = nullptr;
};

// Only a stored 1 hides; any other value (missing, 0, 2) leaves the object shown and the key
// as it was.
TEST_F(DisplayOptionsTest, StartHidesOnlyForExactlyOne) {
  struct Case {
    const char* key;
    std::optional<int> stored;
    bool hidden;
  };
  const Case cases[] = {
      {kHideWatermarkKey, std::nullopt, false}, {kHideWatermarkKey, 0, false}, {kHideWatermarkKey, 1, true},
      {kHideWatermarkKey, 2, false},            {kHideBGLogoKey, std::nullopt, false}, {kHideBGLogoKey, 1, true},
      {kHideBGLogoKey, 2, false},
  };
  for (const auto& c : cases) {
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
    prefs.DeleteKey(kHideWatermarkKey);
    prefs.DeleteKey(kHideBGLogoKey);
    log.Clear();
    if (c.stored) prefs.SetInt(c.key, *c.stored);
    Build();
    EXPECT_EQ(DisplayOptions::GetInstance(), nullptr) << "registered only at start";
    FirstFrame();
    EXPECT_EQ(DisplayOptions::GetInstance(), display);
    const bool watermarkKey = std::string(c.key) == kHideWatermarkKey;
    engine::GameObject* obj = watermarkKey ? watermark : logo;
    const std::string where = std::string(c.key) + " = " + (c.stored ? std::to_string(*c.stored) : "missing");
    EXPECT_EQ(obj->ActiveSelf(), !c.hidden) << where;
    EXPECT_EQ(prefs.HasKey(c.key), c.stored.has_value()) << where;
    if (c.stored) {
      EXPECT_EQ(prefs.GetInt(c.key), *c.stored) << where;
    }
    EXPECT_EQ(log.Count(base::LogLevel::Info, watermarkKey ? "Hiding Watermark" : "Hiding BG Logo"), c.hidden ? 1 : 0)
        << where;
  }
  scene.reset();
  EXPECT_EQ(DisplayOptions::GetInstance(), nullptr) << "gone with its scene";
}

// A stored colour restores its slot, alpha included, and is stored again upper case; a text
// that is not eight hexadecimal digits keeps the scene's colour, leaves the text and warns.
TEST_F(DisplayOptionsTest, StartRestoresStoredColours) {
  struct Case {
    const char* stored;
    std::optional<Color> restored;  // nullopt: the scene's colour stays
    const char* storedAfter;
  };
  const Case cases[] = {
      {"FF000080", Color{1, 0, 0, 128 / 255.0f}, "FF000080"},
      {"00ff7fff", Color{0, 1, 127 / 255.0f, 1}, "00FF7FFF"},
      {"#FF000080", std::nullopt, "#FF000080"},
      {"FF0000", std::nullopt, "FF0000"},
      {"GG0000FF", std::nullopt, "GG0000FF"},
      {"FF 000FF", std::nullopt, "FF 000FF"},
  };
  for (const auto& c : cases) {
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
    log.Clear();
    prefs.SetString(kBGColor1Key, c.stored);
    prefs.SetString(kBGColor2Key, c.stored);
    Build();
    FirstFrame();
    for (int slot = 0; slot < 2; ++slot) {
      const Color expected = c.restored ? *c.restored : (slot == 0 ? kSlot0 : kSlot1);
      const Color actual = slot == 0 ? display->GetBGColor1() : display->GetBGColor2();
      EXPECT_NEAR(actual.r, expected.r, 1e-6f) << c.stored << " slot " << slot;
      EXPECT_NEAR(actual.g, expected.g, 1e-6f) << c.stored << " slot " << slot;
      EXPECT_NEAR(actual.b, expected.b, 1e-6f) << c.stored << " slot " << slot;
      EXPECT_NEAR(actual.a, expected.a, 1e-6f) << c.stored << " slot " << slot;
    }
    EXPECT_EQ(prefs.GetString(kBGColor1Key), c.storedAfter);
    EXPECT_EQ(prefs.GetString(kBGColor2Key), c.storedAfter);
    EXPECT_EQ(log.Count(base::LogLevel::Warning, "not eight hexadecimal digits"), c.restored ? 0 : 2) << c.stored;
  }
}

// No stored colour: the scene's colours stay and no key is written.
TEST_F(DisplayOptionsTest, StartWithoutStoredColoursWritesNothing) {
  Build();
  FirstFrame();
  EXPECT_EQ(display->GetBGColor1(), kSlot0);
  EXPECT_EQ(display->GetBGColor2(), kSlot1);
  EXPECT_FALSE(prefs.HasKey(kBGColor1Key));
  EXPECT_FALSE(prefs.HasKey(kBGColor2Key));
}

// Every appearance operation: its log line, its key and what it does to the scene.
TEST_F(DisplayOptionsTest, OperationsWriteTheirKeysAndLogTheirLines) {
  Build();
  FirstFrame();
  display->HideWatermark();
  EXPECT_FALSE(watermark->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideWatermarkKey, -1), 1);
  display->ShowWatermark();
  EXPECT_TRUE(watermark->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideWatermarkKey, -1), 0);
  display->HideBGLogo();
  EXPECT_FALSE(logo->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideBGLogoKey, -1), 1);
  display->ShowBGLogo();
  EXPECT_TRUE(logo->ActiveSelf());
  EXPECT_EQ(prefs.GetInt(kHideBGLogoKey, -1), 0);
  for (const char* line : {"Hiding Watermark", "Showing Watermark", "Hiding BG Logo", "Showing BG Logo"})
    EXPECT_EQ(log.Count(base::LogLevel::Info, line), 1) << line;

  // Channels clamped to 0..1, times 255, rounded; upper-case digits RRGGBBAA.
  display->SetBGColor1({0.5f, 1.2f, -0.1f, 0.25f});
  EXPECT_EQ(prefs.GetString(kBGColor1Key), "80FF0040");
  EXPECT_EQ(changer->GetColor(0), (Color{0.5f, 1.2f, -0.1f, 0.25f}));
  display->SetBGColor2({0.0392f, 0.6706f, 0.8039f, 1});
  EXPECT_EQ(prefs.GetString(kBGColor2Key), "0AABCDFF");
  EXPECT_EQ(changer->GetColor(2), (Color{0, 0, 0, 1})) << "the scene's own colours are not the user's";

  // Showing the background stops the cycling; hiding it lets it go on.
  display->BGSetVisible(true);
  EXPECT_FALSE(changer->Enabled());
  display->BGSetVisible(false);
  EXPECT_TRUE(changer->Enabled());
  EXPECT_EQ(log.Count(base::LogLevel::Info, "BGSetVisible: True"), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "BGSetVisible: False"), 1);
}

// The window operations reach the window backend; the click-through line is logged whatever
// the backend does.
TEST_F(DisplayOptionsTest, WindowOperationsReachTheWindowBackend) {
  os::NullWindowOptions window;
  scene->Backends().Provide<os::WindowOptions>(&window);
  Build();
  FirstFrame();
  display->SetFullScreen(true);
  display->SetAlwaysOnTop(true);
  display->SetWindowTransparency(0.4f);
  display->SetAllowClickThrough(true);
  EXPECT_TRUE(window.fullScreen());
  EXPECT_TRUE(window.alwaysOnTop());
  EXPECT_FLOAT_EQ(window.opacity(), 0.4f);
  EXPECT_TRUE(window.clickThrough());
  display->SetAllowClickThrough(false);
  EXPECT_FALSE(window.clickThrough());
  EXPECT_EQ(log.Count(base::LogLevel::Info, "SetAllowClickThrough: True"), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "SetAllowClickThrough: False"), 1);
  EXPECT_TRUE(log.Texts(base::LogLevel::Warning).empty());
}

// A window system that refuses says so once per operation, not once per slider step, and again
// only after the operation has worked in between.
TEST_F(DisplayOptionsTest, ARefusingWindowSystemWarnsOncePerOperation) {
  RefusingWindow window;
  scene->Backends().Provide<os::WindowOptions>(&window);
  Build();
  FirstFrame();
  for (float v : {0.9f, 0.8f, 0.7f}) display->SetWindowTransparency(v);
  display->SetFullScreen(true);
  display->SetFullScreen(false);
  display->SetAllowClickThrough(true);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "window transparency: no compositor"), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "full screen: refused"), 1);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "click-through: not supported"), 1);
  window.acceptOpacity = true;
  display->SetWindowTransparency(0.6f);
  window.acceptOpacity = false;
  display->SetWindowTransparency(0.5f);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "window transparency"), 2);
}

}  // namespace
}  // namespace strata::editor
