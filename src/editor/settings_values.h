// SettingsValues: the settings panel of the side panel. At its start it brings every control to
// the stored state (global volume, mute, remote theme address, watermark and logo, the two
// background colours, the transparent-app mode and the window options) and only then lets each
// control change its setting through the settings manager or the appearance component.
// Its controls hang in the widget tree through the WidgetNode of its object, below the button
// that shows and hides them; the object stays active, so its start (and with it the restore of
// the window options) runs with the scene, not when the user first opens the panel. The
// appearance component (DisplayOptions) must have started first. Main thread only.
//
// The screen-orientation lock of a phone build has nothing to lock on a desktop window, so
// activation and deactivation do nothing here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/scene.h"
#include "ui/widgets.h"

namespace strata::editor {

// Sets a background colour's swatch (the picker behind it shows the same colour); the picker
// reports the colour at once, as an opaque colour, to its listeners, as a swatch that sets its
// picker does.
void SetSwatchColor(ui::ColorPicker& swatch, const engine::Color& color);

class SettingsValues : public engine::Component {
  STRATA_COMPONENT(SettingsValues)
 public:
  // Bounds of the sliders. The window is never made fully invisible: an invisible window could
  // not be found again to undo it.
  static constexpr float kMinWindowOpacity = 0.2f;

  // The controls, in the panel's order (made at creation, filled at start).
  std::shared_ptr<ui::Slider> _volumeSlider;
  // ON while the sound plays, OFF while muted. A tap on the switch is the mute button: it flips
  // the switch and toggles the global mute, so the switch keeps showing the mute state.
  std::shared_ptr<ui::Toggle> _muteToogle;
  std::shared_ptr<ui::InputField> _themeUrlInput;
  std::shared_ptr<ui::Toggle> _hideWatermarkButton;  // ON = watermark hidden
  std::shared_ptr<ui::Toggle> _hideBGLogoButton;     // ON = background logo hidden
  // Colour swatches; a click opens the HSV picker behind each.
  std::shared_ptr<ui::ColorPicker> _bgColor1;
  std::shared_ptr<ui::ColorPicker> _bgColor2;
  std::shared_ptr<ui::Toggle> _transparentAppSwitch;
  std::shared_ptr<ui::Slider> _windowTransparencySlider;
  std::shared_ptr<ui::Toggle> _fullScreenSwitch;
  std::shared_ptr<ui::Toggle> _alwaysOnTopSwitch;
  std::shared_ptr<ui::Toggle> _allowClickThroughSwitch;
  // Scene data: objects deactivated when the panel starts (what a build cannot offer).
  std::vector<engine::Ref<engine::GameObject>> _noAndroidObjects;

  // The restore has run and the listeners are attached.
  bool Started() const { return started_; }

  // The button that shows and hides the controls, and whether they are shown (hidden at first).
  ui::Button& OpenButton() { return *openButton_; }
  bool IsShown() const { return content_ && content_->IsVisible(); }
  void SetShown(bool shown);

  void Awake() override;
  void Start() override;

 private:
  void BuildControls();
  void UpdateVolume(float v);
  void UpdateMute();
  void UpdateThemeUrl(const std::string& url);
  void UpdateHideWatermark();
  void UpdateHideBGLogo();
  void UpdateBGColor1(const ui::Rgba& colour);
  void UpdateBGColor2(const ui::Rgba& colour);
  void UpdateWindowTransparency(float v);
  void UpdateTransparentApp();
  void UpdateFullScreen();
  void UpdateAlwaysOnTop();
  void UpdateAllowClickThrough();
  // The window follows the transparent-app switch: the slider's opacity while it is ON, opaque
  // while it is OFF.
  void ApplyWindowTransparency();

  std::shared_ptr<ui::Button> openButton_;
  std::shared_ptr<ui::Panel> content_;
  bool started_ = false;
};

}  // namespace strata::editor
