// The Viewer's appearance as a person sees it: the background fading between two colours, the
// watermark and the background logo shown and hidden. Rendered through OpenGL under a virtual
// display; the pictures are saved under test-output/app/.
#include <gtest/gtest.h>

#include <array>

#include "app/appearance_scene.h"
#include "app/scene_drawer.h"
#include "app/viewer_scene.h"
#include "engine/camera.h"
#include "fixtures/scene_fixture.h"
#include "render/render_test_util.h"
#include "settings/file_path_util.h"
#include "tools/logo_art.h"

namespace strata::app {
namespace {

constexpr int kWidth = 960, kHeight = 540;

void Save(const render::Image& image, const std::string& name) {
  render::testing::SavePng(image, name, "app");
}

std::array<int, 3> At(const render::Image& img, int x, int y) {
  const uint8_t* p = img.Pixel(x, y);
  return {p[0], p[1], p[2]};
}

// Pixels of the lower right corner (where the watermark sits) brighter than any background here.
int BrightInCorner(const render::Image& img) {
  int n = 0;
  for (int y = kHeight - 60; y < kHeight; ++y)
    for (int x = kWidth - 200; x < kWidth; ++x)
      if (At(img, x, y)[1] > 120) ++n;
  return n;
}

class AppearanceRenderedTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Open(kWidth, kHeight));
    renderer = gl.renderer.get();
    labels = gl.labels.get();
    scene->Backends().Provide<render::Renderer>(renderer);
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    const auto logoFile = temp.path() / "logo.png";
    ASSERT_TRUE(tools::WriteLogo(logoFile, 256));
    viewer = BuildViewerScene(*scene, Templates());
    appearance = BuildAppearance(*scene, viewer, logoFile.string());
    engine::Camera::Main(*scene)->backgroundColor = {0, 0, 0, 1};
    appearance.background->colors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  }
  void TearDown() override {
    scene.reset();
    gl.Close();
  }
  render::Image Frame() {
    SceneDrawer drawer(*renderer, labels);
    drawer.Draw(*scene, kWidth, kHeight);
    auto image = renderer->ReadPixels();
    EXPECT_TRUE(image);
    return image ? *image : render::Image{};
  }

  render::testing::GlRig gl;
  render::GlRenderer* renderer = nullptr;
  render::LabelCache* labels = nullptr;
  ViewerScene viewer;
  AppearanceScene appearance;
};

// From black to red in 2 s, then red to blue: the top left corner, clear of logo and watermark,
// shows the background at each point of the fade.
TEST_F(AppearanceRenderedTest, BackgroundFadesBetweenTwoColours) {
  struct Shot {
    double at;
    std::array<int, 3> rgb;
    const char* name;
  };
  const Shot shots[] = {
      {1.0, {128, 0, 0}, "background_black_to_red_1s"},
      {2.0, {255, 0, 0}, "background_red_2s"},
      {3.0, {128, 0, 128}, "background_red_to_blue_3s"},
      {4.0, {0, 0, 255}, "background_blue_4s"},
  };
  FirstFrame();
  for (const auto& s : shots) {
    RunUntil(s.at, 0.1);
    auto img = Frame();
    Save(img, s.name);
    auto corner = At(img, 10, 10);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(corner[static_cast<size_t>(i)], s.rgb[static_cast<size_t>(i)], 2) << s.name;
  }
}

// The watermark's text in the lower right corner and the logo in the centre come and go with
// the appearance operations; the background under them is a flat dark grey here.
TEST_F(AppearanceRenderedTest, WatermarkAndLogoHideAndShow) {
  appearance.background->SetEnabled(false);
  engine::Camera::Main(*scene)->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  FirstFrame();
  ASSERT_EQ(editor::DisplayOptions::GetInstance(), appearance.display);
  auto shown = Frame();
  Save(shown, "watermark_and_logo_shown");
  EXPECT_GT(BrightInCorner(shown), 40);
  const auto background = At(shown, 10, 10);
  EXPECT_NE(At(shown, kWidth / 2, kHeight / 2), background) << "the logo covers the centre";

  appearance.display->HideWatermark();
  appearance.display->HideBGLogo();
  StepSeconds(0.1);
  auto hidden = Frame();
  Save(hidden, "watermark_and_logo_hidden");
  EXPECT_EQ(BrightInCorner(hidden), 0);
  EXPECT_EQ(At(hidden, kWidth / 2, kHeight / 2), background);

  appearance.display->ShowWatermark();
  StepSeconds(0.1);
  auto again = Frame();
  Save(again, "watermark_shown_again");
  EXPECT_EQ(BrightInCorner(again), BrightInCorner(shown));
  EXPECT_EQ(At(again, kWidth / 2, kHeight / 2), background) << "the logo stays hidden";
}

}  // namespace
}  // namespace strata::app
