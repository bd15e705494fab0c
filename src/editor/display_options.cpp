/*
 * Applies the user's display choices and stores the watermark, logo and background colour ones in
 * the preferences. Start reads those back and sends them through the same methods that user
 * changes take, so restoring also writes them again. Colours go to the BackgroundChanger first and
 * are stored only if it accepts them. Window settings are passed to the window backend through
 * WindowCall and are not stored here.
 */
#include "editor/display_options.h"

#include <fmt/format.h>

#include "base/log.h"
#include "engine/preferences.h"
#include "os/window_options.h"

namespace strata::editor {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Length and digits are checked before FromHex sees the text, so "ff0000" and "#ff0000f" are both
// refused.
std::optional<engine::Color> ParseStoredColor(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  for (char c : text)
    if (!IsHexDigit(c)) return std::nullopt;
  engine::Color c;
  if (!engine::Color::FromHex(text, c)) return std::nullopt;
  return c;
}

engine::Ref<DisplayOptions> DisplayOptions::_instance;

DisplayOptions* DisplayOptions::GetInstance() { return _instance.get(); }

void DisplayOptions::Start() {
  // From here on GetInstance finds this object; a DisplayOptions started later takes its place.
  _instance = engine::Ref<DisplayOptions>(this);
  auto& prefs = GetScene().GetPreferences();
  // A missing key reads as 0. Only a stored 1 acts; any other value leaves the scene as it was
  // built.
  if (prefs.GetInt(kHideWatermarkKey, 0) == 1) HideWatermark();
  if (prefs.GetInt(kHideBGLogoKey, 0) == 1) HideBGLogo();
  RestoreColor(kBGColor1Key, 0);
  RestoreColor(kBGColor2Key, 1);
}

void DisplayOptions::RestoreColor(const char* key, int slot) {
  std::string text = GetScene().GetPreferences().GetString(key, "");
  // Nothing stored yet is the normal first run, so it gives no warning.
  if (text.empty()) return;
  auto color = ParseStoredColor(text);
  if (!color) {
    // The scene's colour stays; the stored text is left for the user's next choice to replace.
    base::LogWarning(fmt::format("Stored background colour {} is not eight hexadecimal digits: {}", key, text));
    return;
  }
  SetBGColor(slot, key, *color);
}

void DisplayOptions::HideWatermark() {
  base::LogInfo("Hiding Watermark");
  // Stored even when there is no watermark object, so that Start can apply the choice another
  // time.
  GetScene().GetPreferences().SetInt(kHideWatermarkKey, 1);
  if (auto* w = _watermark.get()) w->SetActive(false);
}

void DisplayOptions::ShowWatermark() {
  base::LogInfo("Showing Watermark");
  GetScene().GetPreferences().SetInt(kHideWatermarkKey, 0);
  if (auto* w = _watermark.get()) w->SetActive(true);
}

void DisplayOptions::HideBGLogo() {
  base::LogInfo("Hiding BG Logo");
  GetScene().GetPreferences().SetInt(kHideBGLogoKey, 1);
  if (auto* l = _bgLogo.get()) l->SetActive(false);
}

void DisplayOptions::ShowBGLogo() {
  base::LogInfo("Showing BG Logo");
  GetScene().GetPreferences().SetInt(kHideBGLogoKey, 0);
  if (auto* l = _bgLogo.get()) l->SetActive(true);
}

void DisplayOptions::SetBGColor(int slot, const char* key, const engine::Color& color) {
  auto* changer = _bgChanger.get();
  // Without the slot the choice cannot show; storing it would overwrite the user's colour with
  // one this scene never displayed.
  if (!changer || !changer->SetColor(slot, color)) return;
  GetScene().GetPreferences().SetString(key, color.ToHex());
}

void DisplayOptions::SetBGColor1(const engine::Color& color) { SetBGColor(0, kBGColor1Key, color); }
void DisplayOptions::SetBGColor2(const engine::Color& color) { SetBGColor(1, kBGColor2Key, color); }

// Without a changer the answer is opaque black, the same as GetColor gives for a slot outside the
// list.
engine::Color DisplayOptions::GetBGColor1() const {
  auto* changer = _bgChanger.get();
  return changer ? changer->GetColor(0) : engine::Color{0, 0, 0, 1};
}

engine::Color DisplayOptions::GetBGColor2() const {
  auto* changer = _bgChanger.get();
  return changer ? changer->GetColor(1) : engine::Color{0, 0, 0, 1};
}

void DisplayOptions::BGSetVisible(bool visible) {
  base::LogInfo(std::string("BGSetVisible: ") + base::BoolText(visible));
  if (auto* changer = _bgChanger.get()) changer->SetEnabled(!visible);
}

// Runs `call` on the window backend, or does nothing when there is none. `what` is the wording for
// the warning. The call finishes before this returns, so the callers' lambdas may capture their
// arguments by reference.
template <typename Call>
void DisplayOptions::WindowCall(Operation op, const char* what, Call call) {
  auto* window = GetScene().Backends().Find<os::WindowOptions>();
  if (!window) return;
  base::Status status = call(*window);
  if (status) {
    // Success arms the warning again: fail, fail, success, fail logs two lines.
    warned_[op] = false;
    return;
  }
  // A slider drag repeats the call many times a second: one line until it works again.
  if (warned_[op]) return;
  // Kept per operation, so a failing transparency call does not silence a warning about full
  // screen.
  warned_[op] = true;
  // error() may be read only here, after a failure: on a successful Status it would throw.
  base::LogWarning(fmt::format("The window system did not apply {}: {}", what, status.error()));
}

void DisplayOptions::SetFullScreen(bool fullScreen) {
  WindowCall(kFullScreen, "full screen", [&](os::WindowOptions& w) { return w.SetFullScreen(fullScreen); });
}

void DisplayOptions::SetAlwaysOnTop(bool alwaysOnTop) {
  WindowCall(kAlwaysOnTop, "always on top", [&](os::WindowOptions& w) { return w.SetAlwaysOnTop(alwaysOnTop); });
}

void DisplayOptions::SetWindowTransparency(float v) {
  WindowCall(kTransparency, "window transparency", [&](os::WindowOptions& w) { return w.SetWindowTransparency(v); });
}

void DisplayOptions::SetAllowClickThrough(bool allowClickThrough) {
  base::LogInfo(std::string("SetAllowClickThrough: ") + base::BoolText(allowClickThrough));
  WindowCall(kClickThrough, "click-through",
             [&](os::WindowOptions& w) { return w.SetClickThrough(allowClickThrough); });
}

}  // namespace strata::editor
