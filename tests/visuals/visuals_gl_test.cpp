// The spirals and the random texts as a person sees them: drawn through OpenGL on a virtual
// display, read back and saved as PNG under test-output/visuals/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/scene_drawer.h"
#include "engine/camera.h"
#include "engine/resources.h"
#include "fixtures/scene_fixture.h"
#include "render/render_test_util.h"
#include "visuals/random_text_display.h"
#include "visuals/spiral_generator2.h"

namespace strata::visuals {
namespace {

constexpr int kWidth = 960, kHeight = 540;
constexpr engine::Color kBackground{0.05f, 0.04f, 0.08f, 1};

void Save(const render::Image& image, const std::string& name) {
  render::testing::SavePng(image, name, "visuals");
}

class VisualsRenderedTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Open(kWidth, kHeight));
    renderer = gl.renderer.get();
    labels = gl.labels.get();

    scene = std::make_unique<engine::Scene>("Opening", engine::SceneServices{&clock, &input, &scripted, &prefs, &paths});
    engine::Scene::SetCurrent(scene.get());
    scene->Backends().Provide<render::Renderer>(renderer);
    auto* cam = scene->CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>()->backgroundColor = kBackground;
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    scene.reset();
    gl.Close();
  }
  SpiralGenerator2* AddSpirals() {
    auto* spirals = scene->CreateObject("Spirals")->AddComponent<SpiralGenerator2>();
    spirals->rainbowShader = std::string(render::kLineShaderName);
    return spirals;
  }
  render::Image Frame() {
    app::SceneDrawer drawer(*renderer, labels);
    drawer.Draw(*scene, kWidth, kHeight);
    auto image = renderer->ReadPixels();
    EXPECT_TRUE(image);
    return image ? *image : render::Image{};
  }
  static std::array<int, 3> At(const render::Image& img, int x, int y) {
    const uint8_t* p = img.Pixel(x, y);
    return {p[0], p[1], p[2]};
  }
  // Pixels whose colour lies in the violet-to-pink range: red and blue well above green.
  static int PinkOrPurplePixels(const render::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        auto [r, g, b] = At(img, x, y);
        n += (b > g + 40 && r > g + 20) ? 1 : 0;
      }
    return n;
  }

  engine::ScriptedRandom scripted;
  render::testing::GlRig gl;
  render::GlRenderer* renderer = nullptr;
  render::LabelCache* labels = nullptr;
  engine::GameObject* canvas = nullptr;
};

TEST_F(VisualsRenderedTest, SpiralsDriftBetweenTwoMoments) {
  for (int i = 0; i < 30; ++i) scripted.QueueUnit((i % 7) / 6.0);
  AddSpirals();
  FirstFrame();
  auto early = Frame();
  Save(early, "spirals_at_0s");
  RunUntil(3.0, 1.0 / 60);
  auto later = Frame();
  Save(later, "spirals_at_3s");

  // Coloured lines fill a good part of the picture, on the dark background.
  EXPECT_GT(PinkOrPurplePixels(early), 2000);
  EXPECT_GT(PinkOrPurplePixels(later), 2000);
  auto [r0, g0, b0] = At(early, 2, 2);
  EXPECT_LT(r0 + g0 + b0, 60);
  // Three seconds on, a quarter of the circle further: the picture has moved.
  int moved = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) moved += At(early, x, y) != At(later, x, y) ? 1 : 0;
  EXPECT_GT(moved, 1000);
}

TEST_F(VisualsRenderedTest, ARandomTextFloatsOverTheSpirals) {
  auto file = engine::ResourceFolder(paths) / "Text/TextFile.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "Let the colours drift\n";
  AddSpirals();
  auto* texts = scene->CreateObject("Texts", canvas);
  texts->AddComponent<engine::RectTransform>()->Stretch();
  auto* prefab = Templates().CreateObject("Random Text");
  prefab->AddComponent<engine::RectTransform>()->sizeDelta = {1200, 200};
  prefab->AddComponent<engine::PlainTextLabel>()->color = engine::Color::White();
  auto* display = scene->CreateObject("Random Texts", canvas)->AddComponent<RandomTextDisplay>();
  display->textPrefab = prefab;
  display->_targetLayer = texts;
  // Colours for the five spirals, then the text: size 80, scale 1.25, 300 units left of the
  // centre and 200 up.
  for (int i = 0; i < 30; ++i) scripted.QueueUnit(0.5);
  for (double u : {0.75, 0.5, 0.2, 0.8333333}) scripted.QueueUnit(u);
  FirstFrame();
  RunUntil(1.0, 1.0 / 60);
  auto image = Frame();
  Save(image, "random_text");

  // The text sits around (-300, 200) canvas units from the centre: (330, 170) in pixels.
  int bright = 0;
  for (int y = 120; y < 220; ++y)
    for (int x = 80; x < 580; ++x) {
      auto [r, g, b] = At(image, x, y);
      bright += (r > 220 && g > 220 && b > 220) ? 1 : 0;
    }
  EXPECT_GT(bright, 300);
  // Nothing of it on the other side of the picture.
  for (int y = 350; y < 540; y += 3)
    for (int x = 600; x < 960; x += 3) {
      auto [r, g, b] = At(image, x, y);
      ASSERT_FALSE(r > 220 && g > 220 && b > 220) << x << "," << y;
    }
}

}  // namespace
}  // namespace strata::visuals
