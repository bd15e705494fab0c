// The opening scene as the program runs it: built with the deployment settings of the
// configuration folder, with the window's pointer events routed to its buttons.
#pragma once

#include "app/opening_scene.h"
#include "app/program.h"

namespace strata::app {

// A SceneBuilder for "Opening", with its decorations (their template goes into `templates`).
// `built`, when given, receives the scene's parts (tests).
SceneHooks BuildOpeningHooks(Program& program, engine::Scene& scene, engine::Scene& templates,
                             OpeningScene* built = nullptr);

// A window position (SDL window coordinates, y down) in canvas units (y up), for a window of
// `windowWidth` x `windowHeight` whose drawable is `pixelWidth` x `pixelHeight` pixels.
engine::Vec2 WindowToCanvas(const engine::Canvas& canvas, float x, float y, int windowWidth, int windowHeight,
                            int pixelWidth, int pixelHeight);

}  // namespace strata::app
