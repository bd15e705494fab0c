// The opening screen's decorations: line spirals drifting in front of the camera, behind every
// text and button, and random texts floating over the buttons without taking their presses.
// Scene data, like the scene it decorates.
#pragma once

#include "app/opening_scene.h"
#include "engine/scene.h"
#include "visuals/random_text_display.h"
#include "visuals/spiral_generator2.h"

namespace strata::app {

struct OpeningVisuals {
  visuals::SpiralGenerator2* spirals = nullptr;
  visuals::RandomTextDisplay* texts = nullptr;
};

// Adds the decorations to a built opening scene; the text template goes into `templates`.
OpeningVisuals AddOpeningVisuals(engine::Scene& scene, engine::Scene& templates, const OpeningScene& parts);

}  // namespace strata::app
