#include "editor/settings_values.h"

#include "base/log.h"
#include "editor/colour_conversion.h"
#include "editor/display_options.h"
#include "editor/widget_node.h"
#include "engine/camera.h"
#include "engine/preferences.h"
#include "settings/settings_manager.h"

namespace strata::editor {

namespace {

DisplayOptions* Appearance() {
  auto* display = DisplayOptions::GetInstance();
  if (!display) base::LogWarning("Settings panel: the appearance options have not started");
  return display;
}

}  // namespace

void SetSwatchColor(ui::ColorPicker& swatch, const engine::Color& color) {
  ui::Rgba opaque = ToRgba(color);
  opaque.a = 1;
  swatch.SetColorWithoutNotify(opaque);
  // Reported even when the swatch already showed the colour.
  swatch.OnValueChanged.Raise(swatch.Color());
}

void SettingsValues::Awake() { BuildControls(); }

void SettingsValues::SetShown(bool shown) {
  content_->SetVisible(shown);
  openButton_->SetLabel(shown ? "Close settings" : "Settings");
}

void SettingsValues::BuildControls() {
  auto& node = WidgetNode::PanelOf(Object());
  openButton_ = node.Make<ui::Button>("Settings");
  content_ = node.Make<ui::Panel>("SettingsControls");
  SetShown(false);
  auto self = engine::Ref<SettingsValues>(this);
  openButton_->OnClick.Subscribe([self] {
    if (self) self->SetShown(!self->IsShown());
  });
  auto& panel = *content_;
  _volumeSlider = panel.Make<ui::Slider>("Volume", 0.0f, 1.0f);
  // Switches start ON; the start moves each one to its stored state.
  _muteToogle = panel.Make<ui::Toggle>("Sound", true);
  // Labels above the wide controls: beside them they would not fit the side panel.
  panel.Make<ui::Label>("Theme address");
  _themeUrlInput = panel.Make<ui::InputField>("##Theme address");
  _hideWatermarkButton = panel.Make<ui::Toggle>("Hide watermark", true);
  _hideBGLogoButton = panel.Make<ui::Toggle>("Hide logo", true);
  _bgColor1 = panel.Make<ui::ColorPicker>("Background colour 1");
  _bgColor2 = panel.Make<ui::ColorPicker>("Background colour 2");
  _transparentAppSwitch = panel.Make<ui::Toggle>("Transparent app", true);
  panel.Make<ui::Label>("Window transparency");
  _windowTransparencySlider = panel.Make<ui::Slider>("##Window transparency", kMinWindowOpacity, 1.0f);
  _windowTransparencySlider->SetValueWithoutNotify(1.0f);
  _fullScreenSwitch = panel.Make<ui::Toggle>("Full screen", true);
  _alwaysOnTopSwitch = panel.Make<ui::Toggle>("Always on top", true);
  _allowClickThroughSwitch = panel.Make<ui::Toggle>("Click-through", true);
}

void SettingsValues::Start() {
  auto& prefs = GetScene().GetPreferences();
  auto* settings = settings::SettingsManager::GetInstance();

  // 1. A transparent black background, which the colour cycling paints over from its next step.
  if (auto* camera = engine::Camera::Main(GetScene())) {
    camera->backgroundColor = {0, 0, 0, 0};
  } else {
    base::LogWarning("Settings panel: no main camera to clear");
  }

  // 2. Volume: filled first, so the fill does not reach the listener.
  _volumeSlider->SetValueWithoutNotify(settings->GetGlobalVolume());
  ListenWhileAlive(*this, _volumeSlider->OnValueChanged, [this](float v) { UpdateVolume(v); });

  // 3. Mute.
  ListenWhileAlive(*this, _muteToogle->OnValueChanged, [this](bool) { UpdateMute(); });
  if (settings->GetGlobalMute()) _muteToogle->SetIsOn(false);

  // 4. Theme address: the field is filled before anything listens, so opening the panel starts
  // no download; an address is committed once, on Enter or when the user leaves the field, and
  // only when it differs from the one the settings manager holds.
  _themeUrlInput->SetTextWithoutNotify(settings->GetThemeUrl());
  ListenWhileAlive(*this, _themeUrlInput->OnSubmit, [this](const std::string& url) { UpdateThemeUrl(url); });
  ListenWhileAlive(*this, _themeUrlInput->OnEndEdit, [this](const std::string& url) { UpdateThemeUrl(url); });

  // 5, 6. Watermark and logo: the switch shows hidden exactly where the appearance start hid.
  ListenWhileAlive(*this, _hideWatermarkButton->OnValueChanged, [this](bool) { UpdateHideWatermark(); });
  if (prefs.GetInt(kHideWatermarkKey, 0) != 1) _hideWatermarkButton->SetIsOn(false);
  ListenWhileAlive(*this, _hideBGLogoButton->OnValueChanged, [this](bool) { UpdateHideBGLogo(); });
  if (prefs.GetInt(kHideBGLogoKey, 0) != 1) _hideBGLogoButton->SetIsOn(false);

  // 7. Colours: the pickers report the colours they are set to, opaque, to the listeners just
  // attached, so both slots and both keys are written again with full alpha.
  ListenWhileAlive(*this, _bgColor1->OnValueChanged, [this](const ui::Rgba& c) { UpdateBGColor1(c); });
  ListenWhileAlive(*this, _bgColor2->OnValueChanged, [this](const ui::Rgba& c) { UpdateBGColor2(c); });
  if (auto* display = Appearance()) {
    SetSwatchColor(*_bgColor1, display->GetBGColor1());
    SetSwatchColor(*_bgColor2, display->GetBGColor2());
  }

  // 8. Window transparency.
  _windowTransparencySlider->SetValueWithoutNotify(prefs.GetFloat(kWindowTransparencyKey, 1.0f));
  ListenWhileAlive(*this, _windowTransparencySlider->OnValueChanged, [this](float v) { UpdateWindowTransparency(v); });

  // 9. Transparent app: the colour cycling stops and the transparent black of step 1 stays.
  if (prefs.GetInt(kTransparentAppKey, 0) != 0) {
    if (auto* display = Appearance()) display->BGSetVisible(true);
    ApplyWindowTransparency();
  } else {
    _transparentAppSwitch->SetIsOn(false);
  }
  ListenWhileAlive(*this, _transparentAppSwitch->OnValueChanged, [this](bool) { UpdateTransparentApp(); });

  // 10 to 12. Window options: a stored ON is applied, an OFF only moves the switch.
  struct WindowOption {
    const char* key;
    std::shared_ptr<ui::Toggle>& control;
    void (DisplayOptions::*apply)(bool);
    void (SettingsValues::*listener)();
  };
  const WindowOption options[] = {
      {kFullScreenKey, _fullScreenSwitch, &DisplayOptions::SetFullScreen, &SettingsValues::UpdateFullScreen},
      {kAlwaysOnTopKey, _alwaysOnTopSwitch, &DisplayOptions::SetAlwaysOnTop, &SettingsValues::UpdateAlwaysOnTop},
      {kAllowClickThroughKey, _allowClickThroughSwitch, &DisplayOptions::SetAllowClickThrough,
       &SettingsValues::UpdateAllowClickThrough},
  };
  for (const auto& o : options) {
    if (prefs.GetInt(o.key, 0) != 0) {
      if (auto* display = Appearance()) (display->*o.apply)(true);
    } else {
      o.control->SetIsOn(false);
    }
    ListenWhileAlive(*this, o.control->OnValueChanged, [this, listener = o.listener](bool) { (this->*listener)(); });
  }

  // 13.
  for (auto& obj : _noAndroidObjects)
    if (auto* o = obj.get()) o->SetActive(false);
  started_ = true;
}

void SettingsValues::UpdateVolume(float v) { settings::SettingsManager::GetInstance()->SetGlobalVolume(v); }

void SettingsValues::UpdateMute() { settings::SettingsManager::ToggleMute(); }

void SettingsValues::UpdateThemeUrl(const std::string& url) {
  auto* settings = settings::SettingsManager::GetInstance();
  // Enter is followed by the field letting go: one commit, not two downloads.
  if (url == settings->GetThemeUrl()) return;
  settings->SetThemeUrl(url);
}

void SettingsValues::UpdateHideWatermark() {
  auto* display = Appearance();
  if (!display) return;
  if (_hideWatermarkButton->IsOn()) {
    display->HideWatermark();
  } else {
    display->ShowWatermark();
  }
}

void SettingsValues::UpdateHideBGLogo() {
  auto* display = Appearance();
  if (!display) return;
  if (_hideBGLogoButton->IsOn()) {
    display->HideBGLogo();
  } else {
    display->ShowBGLogo();
  }
}

void SettingsValues::UpdateBGColor1(const ui::Rgba& colour) {
  if (auto* display = Appearance()) display->SetBGColor1(ToColor(colour));
}

void SettingsValues::UpdateBGColor2(const ui::Rgba& colour) {
  if (auto* display = Appearance()) display->SetBGColor2(ToColor(colour));
}

void SettingsValues::UpdateWindowTransparency(float v) {
  if (!_transparentAppSwitch->IsOn()) return;
  GetScene().GetPreferences().SetFloat(kWindowTransparencyKey, v);
  if (auto* display = Appearance()) display->SetWindowTransparency(v);
}

void SettingsValues::UpdateTransparentApp() {
  const bool on = _transparentAppSwitch->IsOn();
  GetScene().GetPreferences().SetInt(kTransparentAppKey, on ? 1 : 0);
  if (auto* display = Appearance()) display->BGSetVisible(on);
  ApplyWindowTransparency();
}

void SettingsValues::ApplyWindowTransparency() {
  auto* display = Appearance();
  if (!display) return;
  display->SetWindowTransparency(_transparentAppSwitch->IsOn() ? _windowTransparencySlider->Value() : 1.0f);
}

void SettingsValues::UpdateFullScreen() {
  const bool on = _fullScreenSwitch->IsOn();
  GetScene().GetPreferences().SetInt(kFullScreenKey, on ? 1 : 0);
  if (auto* display = Appearance()) display->SetFullScreen(on);
}

void SettingsValues::UpdateAlwaysOnTop() {
  const bool on = _alwaysOnTopSwitch->IsOn();
  GetScene().GetPreferences().SetInt(kAlwaysOnTopKey, on ? 1 : 0);
  if (auto* display = Appearance()) display->SetAlwaysOnTop(on);
}

void SettingsValues::UpdateAllowClickThrough() {
  const bool on = _allowClickThroughSwitch->IsOn();
  base::LogInfo(std::string("UpdateAllowClickThrough: ") + base::BoolText(on));
  GetScene().GetPreferences().SetInt(kAllowClickThroughKey, on ? 1 : 0);
  if (auto* display = Appearance()) display->SetAllowClickThrough(on);
}

}  // namespace strata::editor
