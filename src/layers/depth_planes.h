// What a layer asks of its scene for the five depth planes it shows its pictures and texts on.
// The settings manager implements it and provides itself in the scene's backend registry while
// it lives, so the layer engine does not depend on the settings subsystem. Main thread only.
#pragma once

#include "engine/scene.h"
#include "layers/layer_types.h"

namespace strata::layers {

class DepthPlanes {
 public:
  virtual ~DepthPlanes() = default;
  // The parent object of a depth plane; nullptr (logged by the provider) when it is not linked.
  virtual engine::GameObject* GetDepthLayer(DepthPosition pos) const = 0;

  // The depth plane `pos` of `scene`; nullptr when the scene has no provider or no such plane.
  static engine::GameObject* Find(engine::Scene& scene, DepthPosition pos) {
    auto* planes = scene.Backends().Find<DepthPlanes>();
    return planes ? planes->GetDepthLayer(pos) : nullptr;
  }
};

}  // namespace strata::layers
