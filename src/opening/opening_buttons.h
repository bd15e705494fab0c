// A button of the opening screen in one of three roles, set by the scene: quit, agree to the
// privacy policy and the terms of use (consent to usage analytics, then "Viewer"), or log in
// through DiscordLogin. A stored agreement skips the opening screen at start. Main thread only.
//
// Backends from the scene's registry: os::Analytics, os::CredentialStore, engine::SceneLoader.
#pragma once

#include "engine/button.h"
#include "engine/scene.h"
#include "opening/discord_login.h"

namespace strata::opening {

class OpeningButtons : public engine::Component {
  STRATA_COMPONENT(OpeningButtons)
 public:
  // Set in the scene. Role: _exitApp quits; else _privacyPolicyAgree agrees; else log in.
  bool _exitApp = false;
  engine::Ref<DiscordLogin> _discordLogin;
  bool _privacyPolicyAgree = false;

  static constexpr const char* kAgreeKey = "agreeToTerms";

  void Start() override;
  void OnDestroy() override;
  void HandleOnClick();

 private:
  engine::Ref<engine::Button> _button;
  int listener_ = 0;
};

// Only the exact text "true" counts as agreement.
bool HasAgreed(const engine::Preferences& prefs);

}  // namespace strata::opening
