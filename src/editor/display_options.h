// DisplayOptions: the single appearance component of the main scene. Shows and hides the
// watermark and the background logo, sets the user's two background colours, stops the colour
// cycling for the transparent-app mode and forwards the desktop window operations. Keeps the
// watermark, logo and colour settings in the preference store and restores them at its start.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "editor/background_changer.h"
#include "engine/math.h"
#include "engine/scene.h"

namespace strata::editor {

// Preference keys of the appearance options and the window options.
inline constexpr const char* kHideWatermarkKey = "hideWaterMark";
inline constexpr const char* kHideBGLogoKey = "hideBGLogo";
inline constexpr const char* kBGColor1Key = "bgColor1";
inline constexpr const char* kBGColor2Key = "bgColor2";
inline constexpr const char* kTransparentAppKey = "transparentApp";
inline constexpr const char* kWindowTransparencyKey = "windowTransparency";
inline constexpr const char* kFullScreenKey = "fullScreenSetting";
inline constexpr const char* kAlwaysOnTopKey = "alwaysOnTopSetting";
inline constexpr const char* kAllowClickThroughKey = "allowClickThroughSetting";

// A stored colour text: exactly eight hexadecimal digits RRGGBBAA (either letter case, no "#").
// Anything else is nullopt.
std::optional<engine::Color> ParseStoredColor(const std::string& text);

class DisplayOptions : public engine::Component {
  STRATA_COMPONENT(DisplayOptions)
 public:
  // The instance registered at start; nullptr before that or once it is gone. Creates nothing.
  static DisplayOptions* GetInstance();

  void HideWatermark();
  void ShowWatermark();
  void HideBGLogo();
  void ShowBGLogo();
  void SetBGColor1(const engine::Color& color);
  void SetBGColor2(const engine::Color& color);
  engine::Color GetBGColor1() const;
  engine::Color GetBGColor2() const;
  // true: the colour cycling stops and the background keeps its colour; false: it goes on.
  void BGSetVisible(bool visible);

  // Desktop window operations, through the scene's window backend when there is one. A refusal
  // of the window system is one warning line per operation; the caller keeps its preference.
  void SetFullScreen(bool fullScreen);
  void SetAlwaysOnTop(bool alwaysOnTop);
  void SetWindowTransparency(float v);
  void SetAllowClickThrough(bool allowClickThrough);

  // Scene links.
  engine::Ref<BackgroundChanger> _bgChanger;
  engine::Ref<engine::GameObject> _watermark;
  engine::Ref<engine::GameObject> _bgLogo;

  void Start() override;

 private:
  enum Operation { kFullScreen, kAlwaysOnTop, kTransparency, kClickThrough, kOperationCount };
  void SetBGColor(int slot, const char* key, const engine::Color& color);
  void RestoreColor(const char* key, int slot);
  template <typename Call>
  void WindowCall(Operation op, const char* what, Call call);

  static engine::Ref<DisplayOptions> _instance;
  bool warned_[kOperationCount] = {};
};

}  // namespace strata::editor
