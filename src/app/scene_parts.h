// What every scene built in code starts from: the main camera and the canvas, tagged as the
// components look them up, and children that fill their parent. Scene data.
#pragma once

#include "engine/math.h"
#include "engine/scene.h"

namespace strata::app {

struct CameraAndCanvas {
  engine::GameObject* camera = nullptr;
  engine::GameObject* canvas = nullptr;
};

// "Main Camera" (tagged "MainCamera") clearing to `background`, then "MainCanvas" (tagged so)
// with its canvas.
CameraAndCanvas BuildCameraAndCanvas(engine::Scene& scene, engine::Color background);

// A child of `parent` whose rectangle fills the parent's.
engine::GameObject* StretchedChild(engine::Scene& scene, const char* name, engine::GameObject* parent);

}  // namespace strata::app
