// The camera: background colour and placement. The main camera carries the tag "MainCamera".
#pragma once

#include "engine/math.h"
#include "engine/scene.h"

namespace strata::engine {

class Camera : public Component {
  STRATA_COMPONENT(Camera)
 public:
  Color backgroundColor{0, 0, 0, 1};
  Vec3 position{0, 0, -10};
  Vec3 forward{0, 0, 1};
  float fieldOfView = 60;  // vertical, degrees

  // The camera of the active object tagged "MainCamera", or nullptr.
  static Camera* Main(const Scene& scene);
};

inline Camera* Camera::Main(const Scene& scene) {
  auto* obj = scene.FindWithTag("MainCamera");
  return obj ? obj->GetComponent<Camera>() : nullptr;
}

}  // namespace strata::engine
