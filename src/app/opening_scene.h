// Assembly of the opening scene "Opening" in code: the program's name and what it does, the
// three buttons ("Agree and continue" with the privacy policy and terms of use links, "Log in
// with Discord", "Quit") with their OpeningButtons roles, the login component with the
// deployment values, and the pointer that presses the buttons. This is the scene data.
#pragma once

#include <memory>

#include "engine/layout.h"
#include "engine/scene.h"
#include "opening/discord_login.h"
#include "opening/login_settings.h"
#include "opening/opening_buttons.h"

namespace strata::app {

inline constexpr const char* kOpeningSceneName = "Opening";
inline constexpr engine::Color kOpeningBackground{0.06f, 0.04f, 0.11f, 1};

// How a pressable element of the opening screen looks while the pointer is over it, and the
// tool tip it shows meanwhile (none: no tip).
class PointerTarget : public engine::Component {
  STRATA_COMPONENT(PointerTarget)
 public:
  engine::Color normal{0.22f, 0.16f, 0.36f, 1};
  engine::Color hover{0.36f, 0.26f, 0.56f, 1};
  engine::Ref<engine::GameObject> tip;
  void SetHovered(bool hovered);
};

struct OpeningScene {
  engine::GameObject* camera = nullptr;
  engine::GameObject* canvas = nullptr;
  // Decorations drawn behind the texts and buttons (spirals, say).
  engine::GameObject* behind = nullptr;
  // The program's name, its line, the buttons.
  engine::GameObject* content = nullptr;
  // Decorations drawn over the buttons (floating texts, say); nothing here takes a press.
  engine::GameObject* over = nullptr;
  opening::DiscordLogin* login = nullptr;
  engine::GameObject* agreeButton = nullptr;
  engine::GameObject* privacyLink = nullptr;  // nullptr when no address is configured
  engine::GameObject* termsLink = nullptr;    // nullptr when no address is configured
  engine::GameObject* loginButton = nullptr;
  engine::GameObject* quitButton = nullptr;
  engine::GameObject* loginTip = nullptr;     // the login button's tool tip, hidden until hovered
};

// Builds the objects into `scene`. The links are ButtonLinks (os::Analytics, os::UrlOpener).
OpeningScene BuildOpeningScene(engine::Scene& scene, const opening::LoginSettings& settings);

// Routes the pointer to the scene's buttons (objects with an engine::Button and a raycast-target
// RawImage, topmost first): hover looks and tips follow the pointer, and a press released over
// the button it began on clicks it. Points are canvas units, y up. Main thread only.
class ScenePointer {
 public:
  explicit ScenePointer(engine::Scene& scene) : scene_(scene) {}
  void Move(engine::Vec2 point);
  void Press();
  void Release();
  engine::GameObject* Hovered() const { return hovered_.get(); }
  // The topmost button under `point`; nullptr when none is.
  engine::GameObject* ButtonAt(engine::Vec2 point) const;

 private:
  engine::Scene& scene_;
  engine::Ref<engine::GameObject> hovered_;
  engine::Ref<engine::GameObject> pressed_;
};

}  // namespace strata::app
