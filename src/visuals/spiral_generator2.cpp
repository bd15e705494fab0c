/*
 * Builds a set of line objects once, then recomputes their points each frame. Start fills two
 * lists that run in parallel, the lines and their start points, and places the points at once.
 * Update derives each point afresh from the frame time, the current fields and the spiral's index,
 * so no motion state is carried between frames. Material ids are collected while building and go
 * back to the renderer in OnDestroy.
 */
#include "visuals/spiral_generator2.h"

#include <cmath>
#include <numbers>

#include "base/log.h"
#include "engine/camera.h"
#include "engine/random.h"
#include "render/renderer.h"

namespace strata::visuals {

using engine::Vec3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLineWidth = 0.05f;

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// A zero vector has no direction, so it gives +Z instead of dividing by zero.
Vec3 Normalized(Vec3 v) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0 ? Scale(v, 1 / len) : Vec3{0, 0, 1};
}

}  // namespace

const engine::EnumInfo& EnumInfoFor(SpiralGenerator2::SpiralType) {
  static const engine::EnumInfo info{"SpiralType",
                                     {{"Archimedean", 0}, {"Logarithmic", 1}, {"Helical", 2}, {"Spherical", 3}}};
  return info;
}

const engine::FieldTable& SpiralGenerator2::Fields() const {
  using engine::Persist;
  static const engine::FieldTable table =
      engine::FieldTableBuilder<SpiralGenerator2>()
          .Field("spiralType", &SpiralGenerator2::spiralType, Persist::SceneOnly)
          .Field("numberOfSpirals", &SpiralGenerator2::numberOfSpirals, Persist::SceneOnly)
          .Field("pointsPerSpiral", &SpiralGenerator2::pointsPerSpiral, Persist::SceneOnly)
          .Field("spiralRadius", &SpiralGenerator2::spiralRadius, Persist::SceneOnly)
          .Field("spiralHeight", &SpiralGenerator2::spiralHeight, Persist::SceneOnly)
          .Field("rotationSpeed", &SpiralGenerator2::rotationSpeed, Persist::SceneOnly)
          .Field("movementSpeed", &SpiralGenerator2::movementSpeed, Persist::SceneOnly)
          .Field("movementRadius", &SpiralGenerator2::movementRadius, Persist::SceneOnly)
          .Field("distanceFromCamera", &SpiralGenerator2::distanceFromCamera, Persist::SceneOnly)
          .Field("rainbowShader", &SpiralGenerator2::rainbowShader, Persist::SceneOnly)
          .Build();
  return table;
}

void SpiralGenerator2::Start() { GenerateSpirals(); }

void SpiralGenerator2::Update() { UpdateSpirals(); }

void SpiralGenerator2::OnDestroy() { ReleaseMaterials(); }

std::vector<engine::LineRenderer*> SpiralGenerator2::Lines() const {
  std::vector<engine::LineRenderer*> out;
  for (auto& r : spiralRenderers) out.push_back(r.get());
  return out;
}

// Without a renderer the ids are only forgotten. Clearing the list keeps a second call from
// releasing an id twice.
void SpiralGenerator2::ReleaseMaterials() {
  if (auto* renderer = GetScene().Backends().Find<render::Renderer>())
    for (auto id : materials_) renderer->ReleaseMaterial(render::MaterialId{id});
  materials_.clear();
}

void SpiralGenerator2::GenerateSpirals() {
  auto& scene = GetScene();
  // Removes every child of this object, whether or not it is a spiral. The two lists are emptied
  // together because UpdateSpirals pairs them by index.
  for (auto& child : Object().Children()) scene.Destroy(child.get());
  spiralRenderers.clear();
  initialPositions.clear();

  // Every spiral starts at the same point, fixed at generation: the lines do not follow the
  // camera afterwards.
  Vec3 start{0, 0, distanceFromCamera};
  if (auto* camera = engine::Camera::Main(scene)) {
    start = Add(camera->position, Scale(Normalized(camera->forward), distanceFromCamera));
  } else {
    base::LogWarning("SpiralGenerator2: no main camera; the spirals start in front of the origin.");
  }

  auto* renderer = scene.Backends().Find<render::Renderer>();
  for (int k = 0; k < numberOfSpirals; ++k) {
    auto* obj = scene.CreateObject("Spiral" + std::to_string(k), &Object());
    auto* line = obj->AddComponent<engine::LineRenderer>();
    line->SetPositionCount(pointsPerSpiral);
    line->startWidth = kLineWidth;
    line->endWidth = kLineWidth;
    if (!rainbowShader.empty()) {
      // Drawn before the renderer is checked, so the random sequence advances equally with or
      // without one.
      auto c1 = GetRandomPinkOrPurpleColor();
      auto c2 = GetRandomPinkOrPurpleColor();
      if (renderer) {
        auto material = renderer->CreateMaterial(rainbowShader);
        if (material) {
          renderer->SetColor(*material, "_Color1", {c1.r, c1.g, c1.b, c1.a});
          renderer->SetColor(*material, "_Color2", {c2.r, c2.g, c2.b, c2.a});
          line->material = material->value;
          materials_.push_back(material->value);
        } else {
          base::LogError("SpiralGenerator2: " + material.error());
        }
      }
    } else {
      base::LogError("RainbowShader is not assigned!");
    }
    spiralRenderers.emplace_back(line);
    initialPositions.push_back(start);
  }
  UpdateSpirals();
}

engine::Color SpiralGenerator2::GetRandomPinkOrPurpleColor() {
  auto& random = GetScene().GetRandom();
  float h = random.Range(0.7f, 0.9f);
  float s = random.Range(0.5f, 1.0f);
  float v = random.Range(0.5f, 1.0f);
  return engine::Color::FromHsv(h, s, v, 1);
}

// Five turns with the radius growing in step with t, centred on z = 0. With radius 0.5 and height
// 1, t = 0.5 gives an angle of 5 pi and the point (-0.25, 0, 0).
Vec3 SpiralGenerator2::ArchimedeanSpiral(float t) const {
  float a = t * kPi * 2 * 5;
  return {std::cos(a) * t * spiralRadius, std::sin(a) * t * spiralRadius, t * spiralHeight - spiralHeight / 2};
}

// The radius starts at spiralRadius, not zero, and grows by about a tenth: 0.5 becomes 0.553 as t
// nears 1.
Vec3 SpiralGenerator2::LogarithmicSpiral(float t) const {
  float a = t * kPi * 2 * 5;
  float r = std::exp(0.1f * t) * spiralRadius;
  return {std::cos(a) * r, std::sin(a) * r, t * spiralHeight - spiralHeight / 2};
}

Vec3 SpiralGenerator2::HelicalSpiral(float t) const {
  float a = t * kPi * 2 * 5;
  return {std::cos(a) * spiralRadius, std::sin(a) * spiralRadius, t * spiralHeight - spiralHeight / 2};
}

// Taking acos of 1 - 2t makes z fall evenly from +radius to -radius over two turns; t must stay
// within 0 to 1 or acos gives NaN. spiralHeight plays no part here.
Vec3 SpiralGenerator2::SphericalSpiral(float t) const {
  float phi = std::acos(1 - 2 * t);
  float theta = t * kPi * 4;
  return {spiralRadius * std::cos(theta) * std::sin(phi), spiralRadius * std::sin(theta) * std::sin(phi),
          spiralRadius * std::cos(phi)};
}

Vec3 SpiralGenerator2::ShapePoint(float t) const {
  switch (spiralType) {
    case SpiralType::Archimedean: return ArchimedeanSpiral(t);
    case SpiralType::Logarithmic: return LogarithmicSpiral(t);
    case SpiralType::Helical: return HelicalSpiral(t);
    case SpiralType::Spherical: return SphericalSpiral(t);
  }
  return {};
}

void SpiralGenerator2::UpdateSpirals() {
  auto& scene = GetScene();
  // The counts of the lines as built, not the fields: a later change of either field would
  // otherwise place points past a line's end. The phase spacing keeps the field's value while it
  // is usable; with no spirals left in the field the lines built share the circle.
  const int lines = static_cast<int>(spiralRenderers.size());
  // With no lines built this can be 0, but the loop that divides by it then never runs.
  const int spacing = numberOfSpirals > 0 ? numberOfSpirals : lines;
  // Degrees to radians: 50 degrees a second over a 0.02 s frame is a turn of 1 degree.
  const float alpha = rotationSpeed * scene.DeltaTime() * kPi / 180;
  const float cosA = std::cos(alpha), sinA = std::sin(alpha);
  const float time = static_cast<float>(scene.FrameTimeSeconds());
  for (int k = 0; k < lines; ++k) {
    auto* line = spiralRenderers[static_cast<size_t>(k)].get();
    if (!line) continue;  // destroyed by someone else
    const Vec3 p = initialPositions[static_cast<size_t>(k)];
    // Five spirals sit 72 degrees apart on the drift circle. Using absolute time keeps the drift
    // independent of the frame rate.
    const float phase = time * movementSpeed + static_cast<float>(k) * kPi * 2 / static_cast<float>(spacing);
    const Vec3 drift{movementRadius * std::cos(phase), movementRadius * std::sin(phase), 0};
    const int n = line->PositionCount();
    for (int j = 0; j < n; ++j) {
      // Runs from 0 to just short of 1: with 100 points the last is at 0.99.
      const float t = static_cast<float>(j) / static_cast<float>(n);
      // Drift is added before the turn and the start point after it, so the drift circle turns
      // too, about the start point.
      const Vec3 v = Add(drift, ShapePoint(t));
      // This frame's increment only: the turn does not add up over frames.
      const Vec3 turned{v.x * cosA + v.z * sinA, v.y, -v.x * sinA + v.z * cosA};
      line->SetPosition(j, Add(p, turned));
    }
  }
}

}  // namespace strata::visuals
