/*
 * Builds the opening scene and turns the window's mouse events into calls on a ScenePointer.
 * BuildOpeningHooks loads the deployment settings, assembles the scene, adds the decorations and
 * returns an event hook, which converts each mouse position with WindowToCanvas before passing it
 * on.
 */
#include "app/opening_hooks.h"

#include <SDL.h>

#include <memory>

#include "app/opening_visuals.h"
#include "base/log.h"

namespace strata::app {

engine::Vec2 WindowToCanvas(const engine::Canvas& canvas, float x, float y, int windowWidth, int windowHeight,
                            int pixelWidth, int pixelHeight) {
  // A high-density display has more drawable pixels than window coordinates.
  float sx = windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1;
  float sy = windowHeight > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(windowHeight) : 1;
  float scale = canvas.ScaleFactor(pixelWidth, pixelHeight);
  // The flip happens in pixels, before the scale is divided out. With an 800 x 600 window, a 1600
  // x 1200 drawable and a scale factor of 2, the point (100, 150) is 300 pixels down, so 900 up,
  // and becomes (100, 450).
  return {x * sx / scale, (static_cast<float>(pixelHeight) - y * sy) / scale};
}

SceneHooks BuildOpeningHooks(Program& program, engine::Scene& scene, engine::Scene& templates, OpeningScene* built) {
  auto settings = opening::LoadLoginSettings(program.ConfigFolder() / opening::kDeploymentFileName);
  auto parts = BuildOpeningScene(scene, settings);
  AddOpeningVisuals(scene, templates, parts);
  if (built) *built = parts;
  // Shared ownership keeps the hover and press state alive as long as the event hook that captures
  // it.
  auto pointer = std::make_shared<ScenePointer>(scene);
  auto* canvas = parts.canvas->GetComponent<engine::Canvas>();
  SceneHooks hooks;
  hooks.onEvent = [&program, pointer, canvas](const SDL_Event& e) {
    auto at = [&](int x, int y) {
      int w = 0, h = 0;
      SDL_GetWindowSize(program.Context().Window(), &w, &h);
      auto pixels = program.Context().DrawableSize();
      return WindowToCanvas(*canvas, static_cast<float>(x), static_cast<float>(y), w, h, pixels.width,
                            pixels.height);
    };
    switch (e.type) {
      case SDL_MOUSEMOTION:
        pointer->Move(at(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        // Moving first makes the press apply to what lies under the cursor now, not to what the
        // last motion event found.
        pointer->Move(at(e.button.x, e.button.y));
        pointer->Press();
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pointer->Move(at(e.button.x, e.button.y));
        pointer->Release();
        break;
      case SDL_WINDOWEVENT:
        // The point lies far from the buttons, so leaving the window ends the hover and hides its
        // tip.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer->Move({-1e9f, -1e9f});
        break;
      default:
        break;
    }
  };
  return hooks;
}

}  // namespace strata::app
