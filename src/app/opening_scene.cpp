/*
 * Assembles the opening screen from small factory functions and handles the pointer over it.
 * BuildOpeningScene lays out three layers under the canvas and fills the middle one with texts,
 * the login component and the buttons, returning plain pointers to the parts. ScenePointer then
 * finds buttons by their engine::Button and RawImage, and switches their looks through the
 * PointerTarget that the factories attached. Move has to run before Press and Release, because
 * both act on the button hovered last.
 */
#include "app/opening_scene.h"

#include <string>

#include "app/scene_parts.h"
#include "engine/button.h"
#include "editor/small_widgets.h"

namespace strata::app {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Vec2;

namespace {

constexpr Color kCaption{0.96f, 0.94f, 1, 1};
constexpr Color kLinkNormal{0.10f, 0.08f, 0.18f, 0};
constexpr Color kLinkHover{0.30f, 0.22f, 0.46f, 1};

// An element centred on its parent's centre, offset by (x, y), of size w x h.
GameObject* Centered(engine::Scene& scene, const char* name, GameObject* parent, float x, float y, float w,
                     float h) {
  auto* obj = scene.CreateObject(name, parent);
  auto* rt = obj->AddComponent<engine::RectTransform>();
  rt->anchoredPosition = {x, y};
  rt->sizeDelta = {w, h};
  return obj;
}

engine::TextLabel* Caption(engine::Scene& scene, GameObject* parent, const std::string& text, float size,
                           Color color = kCaption) {
  auto* obj = StretchedChild(scene, "Text", parent);
  auto* label = obj->AddComponent<engine::TextLabel>();
  label->text = text;
  label->fontSize = size;
  label->color = color;
  return label;
}

GameObject* MakeButton(engine::Scene& scene, GameObject* parent, const char* name, const std::string& caption,
                       float y, float width, float height, float fontSize) {
  auto* obj = Centered(scene, name, parent, 0, y, width, height);
  auto* target = obj->AddComponent<PointerTarget>();
  // The first colour is read from the PointerTarget, so the button looks the same before its first
  // hover as after one ends.
  obj->AddComponent<engine::RawImage>()->color = target->normal;
  obj->AddComponent<engine::Button>()->label = caption;
  Caption(scene, obj, caption, fontSize);
  return obj;
}

// The button must already carry its PointerTarget, as those from MakeButton do, because SetHovered
// shows the tip through the reference stored there.
GameObject* MakeTip(engine::Scene& scene, GameObject* button, const std::string& text) {
  // Beside its button, so it hides neither that button nor the ones below it.
  auto* tip = scene.CreateObject("ToolTip", button);
  auto* rt = tip->AddComponent<engine::RectTransform>();
  // Pins the tip's left middle to the button's right middle. With a button 600 wide the tip starts
  // 300 + 16 = 316 units from the button's centre.
  rt->anchorMin = rt->anchorMax = {1, 0.5f};
  rt->pivot = {0, 0.5f};
  rt->anchoredPosition = {16, 0};
  rt->sizeDelta = {600, 54};
  tip->AddComponent<engine::RawImage>()->color = {0.02f, 0.02f, 0.04f, 0.92f};
  tip->GetComponent<engine::RawImage>()->raycastTarget = false;
  Caption(scene, tip, text, 26, {1, 0.86f, 0.6f, 1});
  tip->SetActive(false);
  button->GetComponent<PointerTarget>()->tip = Ref<GameObject>(tip);
  return tip;
}

// A link button: its click reports "ButtonLink_Click" and then opens the address.
GameObject* MakeLink(engine::Scene& scene, GameObject* parent, const char* name, const std::string& caption,
                     float x, float y, const std::string& url) {
  auto* obj = Centered(scene, name, parent, x, y, 270, 48);
  auto* target = obj->AddComponent<PointerTarget>();
  // The normal colour has alpha 0, so the backdrop shows only on hover. ButtonAt does not look at
  // colours, so the link can be pressed either way.
  target->normal = kLinkNormal;
  target->hover = kLinkHover;
  obj->AddComponent<engine::RawImage>()->color = target->normal;
  auto* button = obj->AddComponent<engine::Button>();
  button->label = caption;
  Caption(scene, obj, caption, 28, {0.70f, 0.80f, 1, 1});
  // The click handler keeps its own copy of the address and tests the Ref before using the
  // component behind it.
  Ref<editor::ButtonLink> link(obj->AddComponent<editor::ButtonLink>());
  button->onClick.Subscribe([link, url] {
    if (link) link->OpenLink(url);
  });
  return obj;
}

}  // namespace

// Image and tip are both optional: without a RawImage only the tip reacts, and without a tip only
// the colour changes.
void PointerTarget::SetHovered(bool hovered) {
  if (auto* image = Object().GetComponent<engine::RawImage>()) image->color = hovered ? hover : normal;
  if (tip) tip->SetActive(hovered);
}

OpeningScene BuildOpeningScene(engine::Scene& scene, const opening::LoginSettings& settings) {
  OpeningScene o;
  auto [camera, canvas] = BuildCameraAndCanvas(scene, kOpeningBackground);
  o.camera = camera;
  o.canvas = canvas;
  // Children are drawn in order: what lies behind, the content, what floats over it.
  o.behind = StretchedChild(scene, "Behind", o.canvas);
  o.content = StretchedChild(scene, "Content", o.canvas);
  o.over = StretchedChild(scene, "Over", o.canvas);

  auto* title = Centered(scene, "Title", o.content, 0, 300, 1400, 170);
  Caption(scene, title, "Strata", 132)->outlineWidth = 3;
  auto* line = Centered(scene, "Tagline", o.content, 0, 175, 1600, 70);
  Caption(scene, line, "Layers of pictures, videos, sounds and words, played together and shaped as they play", 34,
          {0.82f, 0.78f, 0.92f, 1});

  auto* loginObj = scene.CreateObject("DiscordLogin", o.content);
  o.login = loginObj->AddComponent<opening::DiscordLogin>();
  // These values have to be in place before LoginConfigured is asked further down, since its
  // answer decides whether the login button gets a tip.
  o.login->authorizationEndpoint = settings.authorizationEndpoint;
  o.login->webService = settings.webService;
  o.login->clientId = settings.clientId;
  o.login->redirectUri = settings.redirectUri;

  auto* buttons = Centered(scene, "Buttons", o.content, 0, -140, 640, 420);
  // The y values are centres measured up from the middle of the group. Agree covers 104 to 196,
  // the links 48 to 96, Login -76 to 16 and Quit -216 to -124, so the rows do not overlap.
  o.agreeButton = MakeButton(scene, buttons, "Agree", "Agree and continue", 150, 600, 92, 40);
  // The three main buttons share one component type; the single field set on each gives it its
  // role.
  o.agreeButton->AddComponent<opening::OpeningButtons>()->_privacyPolicyAgree = true;
  // The links are 270 wide and centred at -150 and 150, which leaves 30 units between them. If one
  // is left out, the other keeps its place.
  if (!settings.privacyPolicyUrl.empty())
    o.privacyLink = MakeLink(scene, buttons, "PrivacyPolicy", "Privacy policy", -150, 72, settings.privacyPolicyUrl);
  if (!settings.termsOfUseUrl.empty())
    o.termsLink = MakeLink(scene, buttons, "TermsOfUse", "Terms of use", 150, 72, settings.termsOfUseUrl);

  o.loginButton = MakeButton(scene, buttons, "Login", "Log in with Discord", -30, 600, 92, 40);
  o.loginButton->AddComponent<opening::OpeningButtons>()->_discordLogin = Ref<opening::DiscordLogin>(o.login);
  if (!o.login->LoginConfigured())
    o.loginTip = MakeTip(scene, o.loginButton, "Login is not configured on this installation");

  o.quitButton = MakeButton(scene, buttons, "Quit", "Quit", -170, 600, 92, 40);
  o.quitButton->AddComponent<opening::OpeningButtons>()->_exitApp = true;
  return o;
}

// Searches each active root that has a Canvas and keeps the last match. Objects without a Button,
// such as floating texts, are passed over and so do not cover the buttons beneath them.
GameObject* ScenePointer::ButtonAt(Vec2 point) const {
  GameObject* top = nullptr;
  for (auto& root : scene_.Roots()) {
    if (!root->ActiveSelf() || !root->GetComponent<engine::Canvas>()) continue;
    // Depth-first in drawing order: a later hit lies over an earlier one.
    root->Walk([&](GameObject& obj) {
      if (!obj.ActiveInHierarchy()) return;
      auto* button = obj.GetComponent<engine::Button>();
      auto* image = obj.GetComponent<engine::RawImage>();
      if (!button || !image || !image->raycastTarget) return;
      auto r = engine::WorldRect(obj);
      // The lower edges count as inside and the upper ones do not: a button from x = 10 with width
      // 20 takes 10 but not 30, so two adjoining buttons never both claim a point.
      if (point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height) top = &obj;
    });
  }
  return top;
}

void ScenePointer::Move(Vec2 point) {
  auto* now = ButtonAt(point);
  // Staying on the same button, or on none, changes nothing, so looks and tips are touched only
  // when the hover changes.
  if (now == hovered_.get()) return;
  if (hovered_)
    if (auto* t = hovered_->GetComponent<PointerTarget>()) t->SetHovered(false);
  hovered_ = Ref<GameObject>(now);
  if (now)
    if (auto* t = now->GetComponent<PointerTarget>()) t->SetHovered(true);
}

// With nothing hovered this stores an empty reference, and the matching Release then clicks
// nothing.
void ScenePointer::Press() { pressed_ = hovered_; }

void ScenePointer::Release() {
  auto* pressed = pressed_.get();
  // Cleared before the click, so each press gives at most one click and a release without a press
  // does nothing.
  pressed_.reset();
  if (!pressed || pressed != hovered_.get()) return;
  if (auto* button = pressed->GetComponent<engine::Button>()) button->Click();
}

}  // namespace strata::app
