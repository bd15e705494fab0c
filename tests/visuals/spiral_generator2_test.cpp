// The line spirals on the manual clock and the recording renderer: the lines built at start,
// the shape table, the drift around the circle, this frame's turn, the colour draws, and lines
// that keep their counts when the fields change later.
#include "visuals/spiral_generator2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/camera.h"
#include "fixtures/scene_fixture.h"
#include "render/null_renderer.h"

namespace strata::visuals {
namespace {

using engine::Vec3;
using Type = SpiralGenerator2::SpiralType;
constexpr float kPi = std::numbers::pi_v<float>;

class SpiralGeneratorTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override { UseScene(&random); }
  // A fresh scene drawing through `source`, with a main camera and the generator's object.
  void UseScene(engine::Random* source) {
    scene = std::make_unique<engine::Scene>("Opening", engine::SceneServices{&clock, &input, source, &prefs, &paths});
    engine::Scene::SetCurrent(scene.get());
    scene->Backends().Provide<render::Renderer>(&renderer);
    auto* cam = scene->CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<engine::Camera>();
    camera->position = {0, 0, 0};
    camera->forward = {0, 0, 1};
    holder = scene->CreateObject("Spirals");
    spirals = holder->AddComponent<SpiralGenerator2>();
    spirals->rainbowShader = std::string(render::kLineShaderName);
  }
  // Only the drift: no shape, no turn.
  void DriftOnly() {
    spirals->spiralRadius = 0;
    spirals->spiralHeight = 0;
    spirals->rotationSpeed = 0;
  }
  static ::testing::AssertionResult Near(Vec3 got, Vec3 want, float tol = 1e-4f) {
    if (std::abs(got.x - want.x) > tol || std::abs(got.y - want.y) > tol || std::abs(got.z - want.z) > tol)
      return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
    return ::testing::AssertionSuccess();
  }
  // Angle in degrees of line k's first point around `centre`, in the X-Y plane, 0 .. 360.
  float AngleOf(int k, Vec3 centre) {
    Vec3 p = spirals->Lines()[static_cast<size_t>(k)]->GetPosition(0);
    float deg = std::atan2(p.y - centre.y, p.x - centre.x) * 180 / kPi;
    return deg < 0 ? deg + 360 : deg;
  }

  render::NullRenderer renderer;
  engine::Camera* camera = nullptr;
  engine::GameObject* holder = nullptr;
  SpiralGenerator2* spirals = nullptr;
};

TEST_F(SpiralGeneratorTest, DefaultsBuildFiveNamedLinesOnACircleInFrontOfTheCamera) {
  camera->position = {1, 2, 3};
  FirstFrame();
  ASSERT_EQ(holder->ChildCount(), 5u);
  auto lines = spirals->Lines();
  ASSERT_EQ(lines.size(), 5u);
  const Vec3 centre{1, 2, 5};  // 2 units along the camera's forward direction
  for (int k = 0; k < 5; ++k) {
    auto* line = lines[static_cast<size_t>(k)];
    EXPECT_EQ(line->Object().Name(), "Spiral" + std::to_string(k));
    EXPECT_EQ(&line->Object(), holder->Child(static_cast<size_t>(k)));
    EXPECT_EQ(line->PositionCount(), 100);
    EXPECT_EQ(line->startWidth, 0.05f);
    EXPECT_EQ(line->endWidth, 0.05f);
    EXPECT_EQ(renderer.MaterialShader(render::MaterialId{line->material}), render::ShaderKind::LineGradient);
    // The first point of an Archimedean spiral is its centre, half the height towards the camera;
    // no frame time has passed, so no turn either.
    Vec3 p = line->GetPosition(0);
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, centre.z - 0.5f, 1e-5f);
    EXPECT_NEAR(AngleOf(k, centre), 72.0f * static_cast<float>(k), 1e-3f);
  }
  // Moving the camera afterwards leaves the spirals where they were made.
  camera->position = {-40, 7, 9};
  camera->forward = {1, 0, 0};
  StepSeconds(0.0);
  EXPECT_NEAR(std::hypot(lines[0]->GetPosition(0).x - centre.x, lines[0]->GetPosition(0).y - centre.y), 1.0f, 1e-5f);
  EXPECT_TRUE(log.Texts(base::LogLevel::Error).empty());
}

TEST_F(SpiralGeneratorTest, ShapeTableAtChosenParameters) {
  // Camera at the origin, no distance, no drift, no turn: point j is the shape at t = j / 4.
  spirals->numberOfSpirals = 1;
  spirals->pointsPerSpiral = 4;
  spirals->spiralRadius = 2;
  spirals->spiralHeight = 4;
  spirals->rotationSpeed = 0;
  spirals->movementRadius = 0;
  spirals->distanceFromCamera = 0;
  const float e05 = 2 * std::exp(0.05f), e025 = 2 * std::exp(0.025f), r3 = std::sqrt(3.0f);
  struct Case {
    Type type;
    int j;
    Vec3 want;
  } cases[] = {
      {Type::Archimedean, 0, {0, 0, -2}},        // radius grows from nothing
      {Type::Archimedean, 1, {0, 0.5f, -1}},     // a = 2.5 pi
      {Type::Archimedean, 2, {-1, 0, 0}},        // a = 5 pi
      {Type::Logarithmic, 1, {0, e025, -1}},
      {Type::Logarithmic, 2, {-e05, 0, 0}},
      {Type::Helical, 0, {2, 0, -2}},            // the radius is constant
      {Type::Helical, 1, {0, 2, -1}},
      {Type::Helical, 2, {-2, 0, 0}},
      {Type::Spherical, 0, {0, 0, 2}},           // the upper pole
      {Type::Spherical, 1, {-r3, 0, 1}},         // phi = 60 degrees, theta = pi
      {Type::Spherical, 2, {2, 0, 0}},           // the equator after one turn
      {Type::Spherical, 3, {-r3, 0, -1}},        // one step short of the lower pole
      {static_cast<Type>(7), 1, {0, 0, 0}},
      {static_cast<Type>(-1), 3, {0, 0, 0}},
  };
  FirstFrame();
  auto* line = spirals->Lines().at(0);
  for (const auto& c : cases) {
    spirals->spiralType = c.type;
    StepSeconds(0.0);
    EXPECT_TRUE(Near(line->GetPosition(c.j), c.want)) << "type " << static_cast<int>(c.type) << " j " << c.j;
  }
}

TEST_F(SpiralGeneratorTest, SpiralsTravelTheCircleTogetherOncePerPeriod) {
  DriftOnly();
  FirstFrame();
  const Vec3 centre{0, 0, 2};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(AngleOf(k, centre), 72.0f * static_cast<float>(k), 1e-3f) << k;
  Vec3 start = spirals->Lines()[3]->GetPosition(0);
  // A quarter of the way (pi seconds at 0.5 rad/s): every spiral a quarter turn on.
  clock.Set(engine::Seconds(std::numbers::pi));
  StepSeconds(0.0);
  for (int k = 0; k < 5; ++k)
    EXPECT_NEAR(AngleOf(k, centre), std::fmod(90.0f + 72.0f * static_cast<float>(k), 360.0f), 1e-2f) << k;
  // 2 pi / 0.5 = 12.57 s for a whole turn.
  clock.Set(engine::Seconds(4 * std::numbers::pi));
  StepSeconds(0.0);
  EXPECT_TRUE(Near(spirals->Lines()[3]->GetPosition(0), start, 1e-4f));
}

TEST_F(SpiralGeneratorTest, TurnAboutYIsThisFramesIncrementOnly) {
  // One line whose points all sit at the drift offset (1, 0, 0) from the start point.
  spirals->numberOfSpirals = 1;
  spirals->spiralRadius = 0;
  spirals->spiralHeight = 0;
  spirals->movementSpeed = 0;
  FirstFrame();
  auto* line = spirals->Lines().at(0);
  const Vec3 p{0, 0, 2};
  auto turned = [&](float degrees) {
    float a = degrees * kPi / 180;
    return Vec3{p.x + std::cos(a), p.y, p.z - std::sin(a)};
  };
  EXPECT_TRUE(Near(line->GetPosition(0), turned(0)));
  StepSeconds(0.1);  // 50 degrees per second for 0.1 s
  EXPECT_TRUE(Near(line->GetPosition(0), turned(5)));
  StepSeconds(0.1);  // again 5 degrees, not 10: the turn does not add up
  EXPECT_TRUE(Near(line->GetPosition(99), turned(5)));
  StepSeconds(0.2);  // a longer frame turns further
  EXPECT_TRUE(Near(line->GetPosition(0), turned(10)));
}

TEST_F(SpiralGeneratorTest, ColoursAreTwoPinkToPurpleDrawsPerLineHueFirst) {
  engine::ScriptedRandom scripted;
  UseScene(&scripted);
  spirals->numberOfSpirals = 2;
  // Line 0: hue, saturation, value for _Color1, then for _Color2; then line 1.
  for (double u : {0.0, 1.0, 0.5, /**/ 1.0, 0.0, 0.0, /**/ 0.5, 0.5, 1.0, /**/ 0.25, 1.0, 1.0}) scripted.QueueUnit(u);
  FirstFrame();
  struct Case {
    int line;
    const char* property;
    render::Color want;
  } cases[] = {
      {0, "_Color1", {0.15f, 0, 0.75f, 1}},    // h 0.7 (violet), s 1, v 0.75
      {0, "_Color2", {0.5f, 0.25f, 0.4f, 1}},  // h 0.9 (pink), s 0.5, v 0.5
      {1, "_Color1", {0.85f, 0.25f, 1, 1}},    // h 0.8, s 0.75, v 1
      {1, "_Color2", {0.5f, 0, 1, 1}},         // h 0.75, s 1, v 1
  };
  auto lines = spirals->Lines();
  for (const auto& c : cases) {
    auto got = renderer.GetColor(render::MaterialId{lines[static_cast<size_t>(c.line)]->material}, c.property);
    ASSERT_TRUE(got) << c.property;
    EXPECT_NEAR(got->r, c.want.r, 1e-4f) << c.line << c.property;
    EXPECT_NEAR(got->g, c.want.g, 1e-4f) << c.line << c.property;
    EXPECT_NEAR(got->b, c.want.b, 1e-4f) << c.line << c.property;
    EXPECT_EQ(got->a, 1.0f);
  }
}

TEST_F(SpiralGeneratorTest, WithoutAShaderEachSpiralLogsAndStillMoves) {
  engine::ScriptedRandom scripted;
  UseScene(&scripted);
  scripted.QueueUnit(0.5);  // must stay unused: no colours are drawn without a shader
  spirals->rainbowShader.clear();
  spirals->numberOfSpirals = 3;
  FirstFrame();
  EXPECT_EQ(log.Count(base::LogLevel::Error, "RainbowShader is not assigned!"), 3);
  ASSERT_EQ(spirals->Lines().size(), 3u);
  Vec3 before = spirals->Lines()[0]->GetPosition(10);
  StepSeconds(0.5);
  EXPECT_FALSE(Near(spirals->Lines()[0]->GetPosition(10), before));
  EXPECT_EQ(spirals->Lines()[0]->material, 0u);
  EXPECT_EQ(renderer.LiveMaterialCount(), 0);
  EXPECT_EQ(scripted.Range(0, 1), 0.5f);

  // A shader the renderer does not know: logged, the line keeps the plain material.
  log.Clear();
  UseScene(&random);
  spirals->rainbowShader = "Custom/NoSuchShader";
  spirals->numberOfSpirals = 1;
  FirstFrame();
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Custom/NoSuchShader"));
  EXPECT_EQ(spirals->Lines().at(0)->material, 0u);
}

TEST_F(SpiralGeneratorTest, ChildrenPlacedInTheSceneAreDestroyedAtStart) {
  engine::Ref<engine::GameObject> stray = scene->CreateObject("Placed by hand", holder);
  FirstFrame();
  EXPECT_FALSE(stray);
  ASSERT_EQ(holder->ChildCount(), 5u);
  EXPECT_EQ(holder->Child(0)->Name(), "Spiral0");
}

TEST_F(SpiralGeneratorTest, LinesKeepTheirCountsWhenTheFieldsChangeLater) {
  DriftOnly();
  spirals->numberOfSpirals = 5;
  spirals->pointsPerSpiral = 10;
  FirstFrame();
  spirals->numberOfSpirals = 8;
  spirals->pointsPerSpiral = 300;
  spirals->movementRadius = 2;  // the other fields act from the next frame
  StepSeconds(0.0);
  auto lines = spirals->Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (auto* line : lines) EXPECT_EQ(line->PositionCount(), 10);
  // The spacing follows the field: 45 degrees apart now.
  const Vec3 centre{0, 0, 2};
  EXPECT_NEAR(AngleOf(1, centre), 45.0f, 1e-3f);
  EXPECT_NEAR(std::hypot(lines[4]->GetPosition(9).x, lines[4]->GetPosition(9).y), 2.0f, 1e-5f);

  // No spirals left in the field: the lines built share the circle rather than leave it.
  spirals->numberOfSpirals = 0;
  StepSeconds(0.0);
  for (int k = 0; k < 5; ++k) {
    Vec3 p = lines[static_cast<size_t>(k)]->GetPosition(0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << k;
    EXPECT_NEAR(AngleOf(k, centre), 72.0f * static_cast<float>(k), 1e-3f) << k;
  }
}

TEST_F(SpiralGeneratorTest, EdgeCountsAndTheMaterialsGoWithTheObject) {
  struct Case {
    int spirals, points;
    size_t wantLines;
    int wantPoints;
  } cases[] = {{0, 100, 0, 0}, {-3, 100, 0, 0}, {2, 0, 2, 0}, {2, 1, 2, 1}, {2, -5, 2, 0}};
  for (const auto& c : cases) {
    UseScene(&random);
    spirals->numberOfSpirals = c.spirals;
    spirals->pointsPerSpiral = c.points;
    FirstFrame();
    StepSeconds(0.02);
    auto lines = spirals->Lines();
    ASSERT_EQ(lines.size(), c.wantLines) << c.spirals;
    for (auto* line : lines) EXPECT_EQ(line->PositionCount(), c.wantPoints);
  }
  // One point: the spiral's start, D + (0, 0, -H / 2), before this frame's turn.
  UseScene(&random);
  spirals->numberOfSpirals = 1;
  spirals->pointsPerSpiral = 1;
  spirals->movementSpeed = 0;
  FirstFrame();
  EXPECT_TRUE(Near(spirals->Lines().at(0)->GetPosition(0), {1, 0, 1.5f}));
  EXPECT_EQ(renderer.LiveMaterialCount(), 1);
  scene->Destroy(holder);
  StepSeconds(0.02);
  EXPECT_EQ(renderer.LiveMaterialCount(), 0);
}

}  // namespace
}  // namespace strata::visuals
