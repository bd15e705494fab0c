// The background colour cross-fade on the manual clock.
#include "editor/background_changer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/camera.h"
#include "fixtures/scene_fixture.h"

namespace strata::editor {
namespace {

using engine::Color;

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

void ExpectColorNear(const Color& actual, const Color& expected, const char* where) {
  EXPECT_NEAR(actual.r, expected.r, 1e-4f) << where;
  EXPECT_NEAR(actual.g, expected.g, 1e-4f) << where;
  EXPECT_NEAR(actual.b, expected.b, 1e-4f) << where;
  EXPECT_NEAR(actual.a, expected.a, 1e-4f) << where;
}

class BackgroundChangerTest : public strata::testing::SceneFixture {
 protected:
  // A main camera starting black with the cycler on it, fading through `colors`.
  BackgroundChanger* Build(std::vector<Color> colors, bool withCamera = true) {
    auto* obj = scene->CreateObject("Main Camera");
    if (withCamera) {
      obj->SetTag("MainCamera");
      camera = obj->AddComponent<engine::Camera>();
      camera->backgroundColor = kBlack;
    }
    auto* changer = obj->AddComponent<BackgroundChanger>();
    changer->colors = std::move(colors);
    return changer;
  }
  // A fresh scene on a clock back at 0, for the next row of a table.
  void NewScene() {
    scene.reset();
    clock.Set(0);
    log.Clear();
    camera = nullptr;
    scene = std::make_unique<engine::Scene>("Viewer", Services());
    engine::Scene::SetCurrent(scene.get());
  }
  engine::Camera* camera = nullptr;
};

// Red and blue from a black camera: black to red in 2 s, then red to blue, blue to red; each
// fade ends on its exact colour. Frames of 0.3 s do not divide 2 s: the frame past the end shows
// the exact colour and the next fade starts there, the overshoot dropped.
TEST_F(BackgroundChangerTest, FadesThroughTheListEndingEachFadeOnItsColour) {
  struct Checkpoint {
    double frameDt;
    double at;
    Color expected;
    int index;  // the colour being faded to, after that frame
  };
  const Checkpoint table[] = {
      {0.1, 1.0, {0.5f, 0, 0, 1}, 0},  {0.1, 1.9, {0.95f, 0, 0, 1}, 0}, {0.1, 2.0, kRed, 1},
      {0.1, 3.0, {0.5f, 0, 0.5f, 1}, 1}, {0.1, 4.0, kBlue, 0},          {0.1, 5.0, {0.5f, 0, 0.5f, 1}, 0},
      {0.1, 6.0, kRed, 1},
      {0.3, 1.8, {0.9f, 0, 0, 1}, 0},  {0.3, 2.1, kRed, 1},             {0.3, 3.9, {0.1f, 0, 0.9f, 1}, 1},
      {0.3, 4.2, kBlue, 0},
  };
  double runDt = 0;
  for (const auto& c : table) {
    if (c.frameDt != runDt) {
      NewScene();
      Build({kRed, kBlue});
      FirstFrame();
      ExpectColorNear(camera->backgroundColor, kBlack, "first frame");
      runDt = c.frameDt;
    }
    RunUntil(c.at, c.frameDt);
    auto* changer = camera->Object().GetComponent<BackgroundChanger>();
    const std::string where = "dt " + std::to_string(c.frameDt) + " at " + std::to_string(c.at);
    ExpectColorNear(camera->backgroundColor, c.expected, where.c_str());
    EXPECT_EQ(changer->CurrentColorIndex(), c.index) << where;
  }
}

// A colour chosen for slot 0 while the background fades towards slot 0 leaves that fade alone;
// the new colour shows from the next fade towards slot 0.
TEST_F(BackgroundChangerTest, ANewColourShowsFromTheNextFadeToItsSlot) {
  auto* changer = Build({kRed, kBlue});
  const Color green{0, 1, 0, 1};
  FirstFrame();
  RunUntil(1.0, 0.1);
  ASSERT_TRUE(changer->SetColor(0, green));
  EXPECT_EQ(changer->GetColor(0), green);
  RunUntil(2.0, 0.1);
  ExpectColorNear(camera->backgroundColor, kRed, "the fade under way keeps red");
  RunUntil(4.0, 0.1);
  ExpectColorNear(camera->backgroundColor, kBlue, "blue");
  RunUntil(5.0, 0.1);
  ExpectColorNear(camera->backgroundColor, {0, 0.5f, 0.5f, 1}, "towards the new slot 0");
  RunUntil(6.0, 0.1);
  ExpectColorNear(camera->backgroundColor, green, "the next fade to slot 0");
}

// Disabling freezes the background where it is; enabling goes on from the stored progress,
// however long it was off.
TEST_F(BackgroundChangerTest, DisablingFreezesAndEnablingResumesFromTheStoredProgress) {
  auto* changer = Build({kRed, kBlue});
  FirstFrame();
  RunUntil(1.0, 0.1);
  changer->SetEnabled(false);
  RunUntil(30.0, 0.1);
  ExpectColorNear(camera->backgroundColor, {0.5f, 0, 0, 1}, "frozen half way to red");
  EXPECT_NEAR(changer->TransitionTime(), 0.5f, 1e-4f);
  changer->SetEnabled(true);
  RunUntil(30.5, 0.1);
  ExpectColorNear(camera->backgroundColor, {0.75f, 0, 0, 1}, "resumed");
  RunUntil(31.0, 0.1);
  ExpectColorNear(camera->backgroundColor, kRed, "the rest of the fade");
  EXPECT_EQ(changer->CurrentColorIndex(), 1);
}

// A start without a camera or without colours says so once and then leaves everything alone.
TEST_F(BackgroundChangerTest, MissingCameraOrColoursLogOnceAndDoNothing) {
  struct Case {
    bool withCamera;
    std::vector<Color> colors;
    const char* line;
  };
  const Case cases[] = {{false, {kRed, kBlue}, "Main camera not found."}, {true, {}, "No colors specified."}};
  for (const auto& c : cases) {
    NewScene();
    Build(c.colors, c.withCamera);
    FirstFrame();
    RunUntil(Now() + 3.0, 0.1);
    EXPECT_EQ(log.Count(base::LogLevel::Error, c.line), 1) << c.line;
    if (camera) ExpectColorNear(camera->backgroundColor, kBlack, c.line);
  }
}

// Slots outside the list are refused with a warning instead of writing past it.
TEST_F(BackgroundChangerTest, SlotsOutsideTheListAreRefused) {
  auto* changer = Build({kRed});
  EXPECT_FALSE(changer->SetColor(1, kBlue));
  EXPECT_FALSE(changer->SetColor(-1, kBlue));
  EXPECT_EQ(changer->GetColor(1), kBlack);
  EXPECT_EQ(changer->colors.size(), 1u);
  EXPECT_EQ(changer->GetColor(0), kRed);
  EXPECT_EQ(log.Count(base::LogLevel::Warning, "slot"), 3);
}

}  // namespace
}  // namespace strata::editor
