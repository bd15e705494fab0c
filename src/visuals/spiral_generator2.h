// SpiralGenerator2: coloured line spirals in front of the main camera, drifting together around
// a small circle. A scene component that nothing else calls; the scene sets its fields and the
// shader of its lines. Main thread only; owns the materials it makes.
#pragma once

#include <string>
#include <vector>

#include "engine/line_renderer.h"
#include "engine/math.h"
#include "engine/scene.h"

namespace strata::visuals {

class SpiralGenerator2 : public engine::Component {
  STRATA_COMPONENT(SpiralGenerator2)
 public:
  enum class SpiralType { Archimedean = 0, Logarithmic = 1, Helical = 2, Spherical = 3 };

  SpiralType spiralType = SpiralType::Archimedean;
  int numberOfSpirals = 5;
  int pointsPerSpiral = 100;
  float spiralRadius = 0.5f;
  float spiralHeight = 1;
  float rotationSpeed = 50;     // degrees per second of this frame's turn about the Y axis
  float movementSpeed = 0.5f;   // radians per second around the drift circle
  float movementRadius = 1;
  float distanceFromCamera = 2;
  // The name of the lines' shader (one with the colours "_Color1" and "_Color2"); empty: none.
  std::string rainbowShader;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  const engine::FieldTable& Fields() const override;

  // The lines as built, in spiral order (tests and the scene read them).
  std::vector<engine::LineRenderer*> Lines() const;

 private:
  void GenerateSpirals();
  void UpdateSpirals();
  engine::Color GetRandomPinkOrPurpleColor();
  engine::Vec3 ArchimedeanSpiral(float t) const;
  engine::Vec3 LogarithmicSpiral(float t) const;
  engine::Vec3 HelicalSpiral(float t) const;
  engine::Vec3 SphericalSpiral(float t) const;
  engine::Vec3 ShapePoint(float t) const;
  void ReleaseMaterials();

  std::vector<engine::Ref<engine::LineRenderer>> spiralRenderers;
  std::vector<engine::Vec3> initialPositions;
  std::vector<std::uint32_t> materials_;
};

const engine::EnumInfo& EnumInfoFor(SpiralGenerator2::SpiralType);

}  // namespace strata::visuals
