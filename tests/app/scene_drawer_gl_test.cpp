// The Viewer as a person sees it: rendered through OpenGL under a virtual display, read back and
// saved as PNG under test-output/app/.
#include <gtest/gtest.h>


#include "app/scene_drawer.h"
#include "app/viewer_scene.h"
#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"
#include "render/render_test_util.h"

namespace strata::app {
namespace {

void Save(const render::Image& image, const std::string& name) {
  render::testing::SavePng(image, name, "app");
}

class ViewerRenderedTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Open(960, 540));
    renderer = gl.renderer.get();
    labels = gl.labels.get();
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    viewer = BuildViewerScene(*scene, Templates());
  }
  void TearDown() override {
    scene.reset();
    gl.Close();
  }
  render::Image Frame() {
    SceneDrawer drawer(*renderer, labels);
    drawer.Draw(*scene, 960, 540);
    auto image = renderer->ReadPixels();
    EXPECT_TRUE(image);
    return image ? *image : render::Image{};
  }
  engine::RawImage* Square(layers::DepthPosition pos, engine::Color c, engine::Vec2 at) {
    auto* obj = scene->CreateObject("square", viewer.settings->GetDepthLayer(pos));
    auto* rt = obj->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {400, 400};
    rt->anchoredPosition = at;
    auto* image = obj->AddComponent<engine::RawImage>();
    image->color = c;
    return image;
  }
  static std::array<int, 4> At(const render::Image& img, int x, int y) {
    const uint8_t* p = img.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  render::testing::GlRig gl;
  render::GlRenderer* renderer = nullptr;
  render::LabelCache* labels = nullptr;
  ViewerScene viewer;
};

TEST_F(ViewerRenderedTest, TopPlaneCoversBottomAndOpacityBlends) {
  Square(layers::DepthPosition::Top, {1, 0, 0, 1}, {0, 0});
  Square(layers::DepthPosition::Bottom, {0, 0, 1, 1}, {200, 0});
  Square(layers::DepthPosition::Middle, {0, 1, 0, 0.5f}, {-300, 0});
  auto img = Frame();
  Save(img, "planes");
  // The window is half the 1920x1080 reference, so 400 units are 200 pixels.
  auto overlap = At(img, 530, 270);   // red (top) over blue (bottom)
  EXPECT_GT(overlap[0], 240);
  EXPECT_LT(overlap[2], 15);
  auto blueOnly = At(img, 620, 270);
  EXPECT_GT(blueOnly[2], 240);
  auto halfGreen = At(img, 330, 270);  // 50 % green over the background
  int expectG = static_cast<int>(std::lround((0.5 * 1 + 0.5 * kViewerBackground.g) * 255));
  EXPECT_NEAR(halfGreen[1], expectG, 3);
}

TEST_F(ViewerRenderedTest, ActiveLayerCaptionShowsAtTheTopAndFades) {
  auto* container = viewer.layerContainer;
  auto* obj = scene->CreateObject("Waves", container);
  auto* layer = obj->AddComponent<strata::testing::FakeLayer>();
  layer->SetLayerName("Waves");
  FirstFrame();
  layer->SetLayerEnabled(true);
  auto shown = Frame();
  Save(shown, "caption_shown");
  // White text in the top strip (100 units = 50 px), nothing of it lower down.
  int bright = 0, brightBelow = 0;
  for (int y = 0; y < 540; ++y)
    for (int x = 0; x < 960; ++x)
      if (At(shown, x, y)[0] > 200 && At(shown, x, y)[1] > 200 && At(shown, x, y)[2] > 200) ++(y < 50 ? bright : brightBelow);
  EXPECT_GT(bright, 200);
  EXPECT_EQ(brightBelow, 0);
  RunUntil(Now() + 2.6);
  auto faded = Frame();
  Save(faded, "caption_faded");
  int left = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 960; ++x)
      if (At(faded, x, y)[0] > 200) ++left;
  EXPECT_EQ(left, 0);
}

TEST_F(ViewerRenderedTest, GifFramesChangeOnScreenAtTheirDelays) {
  scene->Backends().Provide<render::Renderer>(renderer);
  auto folder = temp.path() / "gif";
  // Four frames of 10 hundredths: red, green, blue, yellow (the fixture's palette order).
  strata::testing::WriteGif(folder / "colours.gif", {10, 10, 10, 10}, 4, 4);
  auto* obj = scene->CreateObject("Gif", viewer.layerContainer);
  auto* layer = obj->AddComponent<layers::MediaLayer>();
  obj->AddComponent<playback::VideoPlayer>();
  obj->AddComponent<playback::AudioSource>();
  layer->_mediaPath = folder.string();
  layer->_resizeType = layers::ResizeType::Stretch;
  layer->_minOpacity = layer->_maxOpacity = 1;
  layer->_videoPlayType = layers::VideoPlayType::FromStart;
  FirstFrame();
  layer->SetLayerEnabled(true);
  struct Expect {
    double at;  // seconds after the GIF went up
    std::array<int, 3> rgb;
  } expected[] = {{0.0, {255, 0, 0}}, {0.05, {255, 0, 0}}, {0.1, {0, 255, 0}}, {0.19, {0, 255, 0}},
                  {0.2, {0, 0, 255}}, {0.3, {255, 255, 0}}, {0.4, {255, 0, 0}}};
  double t0 = Now();
  for (const auto& e : expected) {
    RunUntil(t0 + e.at);
    auto img = Frame();
    auto px = At(img, 480, 270);
    EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), e.rgb) << "at " << e.at << " s";
    if (e.at == 0.2) Save(img, "gif_frame_2");
  }
}

TEST_F(ViewerRenderedTest, ATextLayerMadeInTheProgramIsLightOnADarkOutline) {
  FirstFrame();
  auto* layer = dynamic_cast<layers::TextLayer*>(viewer.layerManager->CreateLayer(layers::LayerTypes::Texts));
  ASSERT_NE(layer, nullptr);
  layer->_textInputType = layers::TextInputType::TextArea;
  layer->_inputText = "Readable";
  layer->_concurrentTexts = 1;
  layer->_textPresentationType = layers::TextPresentType::Center;
  layer->_minOpacity = layer->_maxOpacity = 1;
  // A bright square behind the middle of the text, where only the outline keeps it readable.
  Square(layers::DepthPosition::Bottom, {1, 1, 1, 1}, {0, -200});
  StepSeconds(0.02);
  layer->SetLayerEnabled(true);
  RunUntil(Now() + 0.1);
  auto img = Frame();
  Save(img, "text_layer");
  EXPECT_FALSE(log.Contains(base::LogLevel::Warning, "has no usable text object template"));

  // Over the dark background (the upper half of the text): white letters edged in near-black.
  // Over the white square (its lower half): the dark outline draws the letters' edges.
  int light = 0, outlineOverBackground = 0, outlineOverSquare = 0;
  for (int y = 240; y < 300; ++y)
    for (int x = 360; x < 600; ++x) {
      auto p = At(img, x, y);
      bool overSquare = y >= 270 && x >= 380 && x < 580;
      if (!overSquare && p[0] > 230 && p[1] > 230 && p[2] > 230) ++light;
      if (!overSquare && p[0] < 16 && p[1] < 12 && p[2] < 27) ++outlineOverBackground;
      if (overSquare && p[0] < 60 && p[1] < 60 && p[2] < 60) ++outlineOverSquare;
    }
  EXPECT_GT(light, 100);
  EXPECT_GT(outlineOverBackground, 30);
  EXPECT_GT(outlineOverSquare, 30);
}

}  // namespace
}  // namespace strata::app
