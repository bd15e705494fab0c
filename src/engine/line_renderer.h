// The line renderer: a polyline of world points (Y up) drawn as a camera-facing ribbon whose
// width runs from the start width to the end width. Scene-side data; the scene drawer hands it
// to the renderer each frame. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/scene.h"

namespace strata::engine {

class LineRenderer : public Component {
  STRATA_COMPONENT(LineRenderer)
 public:
  float startWidth = 1;
  float endWidth = 1;
  std::uint32_t material = 0;  // a renderer material id; 0: the plain line of `color`
  Color color = Color::White();

  int PositionCount() const { return static_cast<int>(positions_.size()); }
  // Points kept keep their places; new ones start at the origin. Negative counts as 0.
  void SetPositionCount(int count);
  // Ignored (false) for an index outside 0 .. PositionCount() - 1.
  bool SetPosition(int index, Vec3 position);
  Vec3 GetPosition(int index) const;
  const std::vector<Vec3>& Positions() const { return positions_; }

  const FieldTable& Fields() const override;

 private:
  std::vector<Vec3> positions_;
};

}  // namespace strata::engine
