// The settings panel as a person uses it in the real window: its button in the side panel opens
// it; the pointer (through ImGui's input) hides the watermark and the logo and takes the window
// to full screen and back; a theme address typed
// into its field starts no download until Enter, and then exactly one. Each stage is saved under
// test-output/app/settings_*.png.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appearance_scene.h"
#include "app/program.h"
#include "app/viewer_assembly.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"
#include "editor/widget_node.h"
#include "fixtures/scene_fixture.h"
#include "render/render_test_util.h"
#include "app/viewer_program_fixture.h"

namespace strata::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadLine = "Downloading theme package from";

class SettingsProgramTest : public test::ViewerProgramTest {
 protected:
  void SetUp() override {
    base::Log::Get().SetConsole(false);
    ViewerProgramTest::SetUp();
  }

  Uint32 WindowFlags() const { return SDL_GetWindowFlags(program->Context().Window()); }
  // ImGui sees a key only while it is down at the start of a frame: press and release are pushed
  // in different frames.
  static void PushKey(SDL_Keycode key, bool down) { PushKeyEvent(key, down ? SDL_KEYDOWN : SDL_KEYUP); }

  base::CaptureSink log;
  int mark = 0;  // the frame a step waits from
};

TEST_F(SettingsProgramTest, OpenHideTheWatermarkAndLogoAndCommitAThemeAddress) {
  const std::string url = "http://127.0.0.1:1/pack";
  int downloadsBeforeEnter = -1;
  std::vector<Step> steps = {
      {"settings button shown",
       [&] { return frames >= 3 && panel->Started() && Drawn(panel->OpenButton()); },
       [&] {
         Shot("settings_closed");
         EXPECT_FALSE(Drawn(*panel->_volumeSlider));
         Tap(panel->OpenButton());
       }},
      {"settings open",
       [&] { return panel->IsShown() && Drawn(*panel->_hideWatermarkButton) && Drawn(*panel->_allowClickThroughSwitch); },
       [&] {
         Shot("settings_open");
         Tap(*panel->_hideWatermarkButton, /*atLeft=*/true);
       }},
      {"watermark hidden",
       [&] { return panel->_hideWatermarkButton->IsOn() && !appearance.watermark->ActiveSelf(); },
       [&] { Tap(*panel->_hideBGLogoButton, /*atLeft=*/true); }},
      {"logo hidden",
       [&] { return panel->_hideBGLogoButton->IsOn() && !appearance.logo->ActiveSelf(); },
       [&] {
         Shot("settings_watermark_and_logo_hidden");
         Tap(*panel->_fullScreenSwitch, /*atLeft=*/true);
       }},
      // The window goes full screen and back through SDL; the side panel is laid out again for
      // each size before the next tap. (No picture: a bare virtual display has no window manager
      // to grow the window's drawable, so it would show a quarter-filled frame.)
      {"full screen", [&] { return (WindowFlags() & SDL_WINDOW_FULLSCREEN) != 0; }, [&] { mark = frames; }},
      {"full screen laid out",
       [&] { return frames >= mark + 5; },
       [&] { Tap(*panel->_fullScreenSwitch, /*atLeft=*/true); }},
      {"windowed again",
       [&] { return !panel->_fullScreenSwitch->IsOn() && !(WindowFlags() & SDL_WINDOW_FULLSCREEN); },
       [&] { mark = frames; }},
      {"windowed drawn", [&] { return frames >= mark + 5; }, [&] { Tap(*panel->_themeUrlInput); }},
      {"address field focused",
       [&] { return panel->_themeUrlInput->HasFocus() && program->ImGui()->WantsKeyboard(); },
       [&] { PushText(url.c_str()); }},
      {"address typed",
       [&] { return panel->_themeUrlInput->Text() == url; },
       [&] {
         downloadsBeforeEnter = log.Count(base::LogLevel::Info, kDownloadLine);
         PushKey(SDLK_RETURN, true);
       }},
      {"Enter held", [] { return true; }, [] { PushKey(SDLK_RETURN, false); }},
      {"address committed",
       [&] { return log.Count(base::LogLevel::Info, kDownloadLine) > 0 && !panel->_themeUrlInput->HasFocus(); },
       [&] { Shot("settings_theme_address"); }},
      // A few frames more: the field letting go of the keyboard starts no second download.
      {"settled", [&, at = std::make_shared<int>(-1)] {
         if (*at < 0) *at = frames;
         return frames >= *at + 10;
       },
       [] {}},
  };
  EXPECT_EQ(Run(steps), 0);
  ASSERT_EQ(reached.size(), steps.size()) << "stopped before: " << steps[reached.size()].name;
  EXPECT_EQ(downloadsBeforeEnter, 0) << "typing starts no download";
  EXPECT_EQ(log.Count(base::LogLevel::Info, kDownloadLine), 1);
  EXPECT_EQ(program->Prefs().GetString("theme_url"), url);
  EXPECT_EQ(program->Prefs().GetInt("hideWaterMark", -1), 1);
  EXPECT_EQ(program->Prefs().GetInt("hideBGLogo", -1), 1);
  EXPECT_EQ(program->Prefs().GetInt("fullScreenSetting", -1), 0);
}

}  // namespace
}  // namespace strata::app
