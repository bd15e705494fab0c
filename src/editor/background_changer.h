// BackgroundChanger: cross-fades the main camera's background through a list of colours, one
// fade per `transitionDuration` seconds, for ever. Slots 0 and 1 are the user's two background
// colours (written through the appearance options). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/camera.h"
#include "engine/math.h"
#include "engine/scene.h"

namespace strata::editor {

class BackgroundChanger : public engine::Component {
  STRATA_COMPONENT(BackgroundChanger)
 public:
  // Scene data.
  std::vector<engine::Color> colors;
  float transitionDuration = 2.0f;  // seconds per fade

  // Writes entry `slot` of `colors`; the fade under way keeps the colour it copied, the new one
  // shows from the next fade towards that slot. False (and a warning) for a slot outside the list.
  bool SetColor(int slot, const engine::Color& color);
  // Entry `slot` of `colors`; opaque black (and a warning) for a slot outside the list.
  engine::Color GetColor(int slot) const;
  bool HasSlot(int slot) const { return slot >= 0 && static_cast<size_t>(slot) < colors.size(); }

  // Run state, readable for tests and the panel.
  int CurrentColorIndex() const { return currentColorIndex_; }
  float TransitionTime() const { return transitionTime_; }
  const engine::Color& StartColor() const { return startColor_; }
  const engine::Color& EndColor() const { return endColor_; }

  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Camera> mainCamera_;
  std::int32_t currentColorIndex_ = 0;
  float transitionTime_ = 0;  // progress of the current fade, 0 to 1
  // The progress is kept in engine nanoseconds as well, so a fade of 2 s on frames of 0.1 s
  // ends on exactly the 20th frame instead of drifting by a float's rounding.
  engine::Nanos elapsed_ = 0;
  engine::Color startColor_{0, 0, 0, 1};
  engine::Color endColor_{0, 0, 0, 1};
  bool ready_ = false;
};

}  // namespace strata::editor
