#include "opening/opening_buttons.h"

#include "base/log.h"
#include "engine/preferences.h"
#include "engine/scene_loader.h"
#include "os/analytics.h"

namespace strata::opening {

bool HasAgreed(const engine::Preferences& prefs) {
  return prefs.HasKey(OpeningButtons::kAgreeKey) && prefs.GetString(OpeningButtons::kAgreeKey) == "true";
}

void OpeningButtons::Start() {
  auto& backends = GetScene().Backends();
  auto* analytics = backends.Find<os::Analytics>();
  // Not awaited: whether the service comes up changes nothing the buttons do.
  if (analytics) analytics->Initialize();
  _button = Object().GetComponent<engine::Button>();
  if (_button) listener_ = _button->onClick.Subscribe([this] { HandleOnClick(); });
  if (HasAgreed(GetScene().GetPreferences())) {
    if (analytics) analytics->StartDataCollection();
    if (auto* loader = backends.Find<engine::SceneLoader>()) loader->LoadScene("Viewer");
  }
}

void OpeningButtons::OnDestroy() {
  if (_button && listener_) _button->onClick.Unsubscribe(listener_);
  listener_ = 0;
}

void OpeningButtons::HandleOnClick() {
  auto& backends = GetScene().Backends();
  if (_exitApp) {
    if (auto* loader = backends.Find<engine::SceneLoader>()) loader->Quit();
    return;
  }
  if (_privacyPolicyAgree) {
    if (auto* analytics = backends.Find<os::Analytics>()) analytics->StartDataCollection();
    // The switch happens after this handler, so the agreement below is always stored.
    if (auto* loader = backends.Find<engine::SceneLoader>()) loader->LoadScene("Viewer");
    GetScene().GetPreferences().SetString(kAgreeKey, "true");
    return;
  }
  if (!_discordLogin) {
    base::LogError("The login button has no login component");
    return;
  }
  auto token = _discordLogin->StoredToken();
  if (!token.empty())
    _discordLogin->StartApiLogin(token);
  else
    _discordLogin->StartDiscordOAuth();
}

}  // namespace strata::opening
