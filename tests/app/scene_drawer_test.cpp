// The scene drawer against the recording renderer: plane order, layout geometry, opacity and
// captions, exactly.
#include "app/scene_drawer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/viewer_scene.h"
#include "engine/camera.h"
#include "engine/line_renderer.h"
#include "layers/media_layer.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "settings/layer_set_file.h"
#include "settings/layer_set_loads.h"
#include "fixtures/scene_fixture.h"
#include "render/null_renderer.h"
#include "settings/file_path_util.h"
#include "tools/demo_media.h"

namespace strata::app {
namespace {

class SceneDrawerTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    viewer = BuildViewerScene(*scene, Templates());
  }
  // Each picture gets a texture of its own, so a test can tell from a quad's texture id which
  // picture it came from.
  engine::RawImage* Picture(engine::GameObject* parent, const char* name) {
    auto* obj = scene->CreateObject(name, parent);
    obj->AddComponent<engine::RectTransform>();
    auto* image = obj->AddComponent<engine::RawImage>();
    image->texture = renderer.CreateTexture(4, 4).value;
    return image;
  }
  engine::GameObject* Plane(layers::DepthPosition pos) { return viewer.settings->GetDepthLayer(pos); }
  // The drawer lives only for this call, so nothing it remembers of a drawn frame reaches the next
  // Draw. It gets no label cache.
  const render::NullRenderer::Frame& Draw(int w, int h) {
    SceneDrawer drawer(renderer, nullptr);
    drawer.Draw(*scene, w, h);
    return renderer.LastFrame();
  }

  render::NullRenderer renderer;
  ViewerScene viewer;
};

TEST_F(SceneDrawerTest, PlanesDrawBottomFirstAndTopLast) {
  // Added in the "wrong" order on purpose: the plane decides, not creation order.
  auto* top = Picture(Plane(layers::DepthPosition::Top), "top");
  auto* middle = Picture(Plane(layers::DepthPosition::Middle), "middle");
  auto* bottom = Picture(Plane(layers::DepthPosition::Bottom), "bottom");
  auto& frame = Draw(1920, 1080);
  // Quads are recorded in drawing order: index 0 is drawn first and lies behind the later ones.
  ASSERT_EQ(frame.quads.size(), 3u);
  EXPECT_EQ(frame.quads[0].texture.value, bottom->texture);
  EXPECT_EQ(frame.quads[1].texture.value, middle->texture);
  EXPECT_EQ(frame.quads[2].texture.value, top->texture);
  EXPECT_EQ(frame.background.r, kViewerBackground.r);
}

// Canvas y points up while pixel y points down. In the offset case the centre (960, 540) moves by
// (100, 50) to pixel (1060, 490), and a size of 200x100 then spans (960, 440) to (1160, 540). In
// the scaled case 200x100 doubles to 400x200 around the pivot, giving (760, 440) to (1160, 640).
TEST_F(SceneDrawerTest, AnchorsPivotScaleAndOpacityBecomePixelCorners) {
  auto* image = Picture(Plane(layers::DepthPosition::Top), "p");
  auto* rt = image->Object().GetComponent<engine::RectTransform>();
  struct Case {
    const char* what;
    engine::Vec2 anchorMin, anchorMax, pivot, pos, size;
    float scale;
    int w, h;  // window
    render::Vec2 tl, br;  // expected pixel corners
  } cases[] = {
      // 1920x1080 window: one canvas unit is one pixel.
      {"centred 800x400", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 400}, 1, 1920, 1080, {560, 340}, {1360, 740}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, 1, 1920, 1080, {0, 0}, {1920, 1080}},
      {"top strip 100 high", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 100}, 1, 1920, 1080, {0, 0}, {1920, 100}},
      {"offset from the centre, y up", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {200, 100}, 1, 1920, 1080, {960, 440}, {1160, 540}},
      {"scaled about the pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, 2, 1920, 1080, {760, 440}, {1160, 640}},
      // A 960x540 window halves every canvas unit.
      {"half-size window", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 400}, 1, 960, 540, {280, 170}, {680, 370}},
  };
  // One picture serves all cases, so each pass sets every layout field; one left out would carry
  // over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.pos;
    rt->sizeDelta = c.size;
    rt->localScale = {c.scale, c.scale, 1};
    image->color = {1, 0.5f, 0.25f, 0.4f};
    auto& frame = Draw(c.w, c.h);
    ASSERT_EQ(frame.quads.size(), 1u);
    const auto& q = frame.quads[0];
    // Corner 0 is the top left and corner 2 the opposite, bottom right one. For an upright
    // rectangle these two fix the whole shape.
    EXPECT_NEAR(q.corners[0].x, c.tl.x, 1e-3);
    EXPECT_NEAR(q.corners[0].y, c.tl.y, 1e-3);
    EXPECT_NEAR(q.corners[2].x, c.br.x, 1e-3);
    EXPECT_NEAR(q.corners[2].y, c.br.y, 1e-3);
    EXPECT_FLOAT_EQ(q.color.a, 0.4f);
    // Green stays 0.5, so the quad carries the plain colour. Multiplied by the alpha of 0.4 it
    // would be 0.2.
    EXPECT_FLOAT_EQ(q.color.g, 0.5f);
  }
}

TEST_F(SceneDrawerTest, InactiveObjectsAndTransparentImagesDrawNothing) {
  auto* a = Picture(Plane(layers::DepthPosition::Top), "a");
  auto* b = Picture(Plane(layers::DepthPosition::Top), "b");
  a->Object().SetActive(false);
  b->color.a = 0;
  EXPECT_TRUE(Draw(1920, 1080).quads.empty());
  // Both pictures are made drawable again before the second draw, so only their inactive plane can
  // keep the frame empty.
  Plane(layers::DepthPosition::Top)->SetActive(false);
  a->Object().SetActive(true);
  b->color.a = 1;
  EXPECT_TRUE(Draw(1920, 1080).quads.empty());
}

TEST_F(SceneDrawerTest, ObjectsBeingDestroyedDrawNothingInTheirLastFrame) {
  auto* a = Picture(Plane(layers::DepthPosition::Top), "a");
  auto* b = Picture(Plane(layers::DepthPosition::Top), "b");
  // No frame is stepped between Destroy and the draw, so this catches the object while its
  // destruction is still pending.
  scene->Destroy(&a->Object());
  auto& frame = Draw(1920, 1080);
  ASSERT_EQ(frame.quads.size(), 1u);
  EXPECT_EQ(frame.quads[0].texture.value, b->texture);
}

// Ten frames planned as the program does: drawn only when the plan would not look like the
// frame drawn last. A still scene draws once; each change draws once more.
TEST_F(SceneDrawerTest, OnlyFramesThatLookDifferentAreDrawn) {
  auto* picture = Picture(Plane(layers::DepthPosition::Middle), "picture");
  auto* swirled = Picture(Plane(layers::DepthPosition::Top), "swirled");
  auto shader = render::FindShader("Shaders/SpiralEffect");
  ASSERT_TRUE(shader.has_value());
  auto swirl = renderer.CreateMaterial(*shader);
  ASSERT_TRUE(swirl.ok());
  // A time scale of 0 holds the swirl still. If it turned, each frame would look different and the
  // still case could not stay at one draw.
  renderer.SetFloat(*swirl, "_TimeScale", 0);
  swirled->material = swirl->value;
  // Four bytes for each of the 4x4 pixels, 64 in all, the size the upload case hands over.
  const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
  const render::TextureId texture{picture->texture};
  struct Case {
    const char* name;
    std::function<void()> change;  // at the fifth frame
    // Every count includes the first frame, which a new drawer has to draw because it has nothing
    // to compare with.
    size_t drawn;
  };
  int width = 1920;
  const engine::Color background{0.2f, 0.2f, 0.2f, 1};  // 51 of 255, away from a rounding edge
  viewer.camera->GetComponent<engine::Camera>()->backgroundColor = background;
  // The background steps are judged in 8-bit colour: 0.001 moves red from 51 to 51.255, which
  // still rounds to 51, while 0.01 moves it to 53.55 and shows. The turning swirl draws frame 0
  // and then each of frames 5 to 9, six in all.
  const Case cases[] = {
      {"nothing changes", [] {}, 1},
      {"a fade step", [&] { picture->color.a = 0.5f; }, 2},
      {"a new GIF or video frame", [&] { ASSERT_TRUE(renderer.Upload(texture, pixels.data(), 4, 4).ok()); }, 2},
      {"the same picture under a new texture", [&] { picture->texture = renderer.CreateTexture(4, 4).value; }, 2},
      {"a move", [&] { picture->Object().GetComponent<engine::RectTransform>()->anchoredPosition.x += 1; }, 2},
      {"a resize", [&] { width = 1280; }, 2},
      {"a material value", [&] { renderer.SetFloat(*swirl, "_SpiralStrength", 0.25f); }, 2},
      {"a hidden layer", [&] { picture->Object().SetActive(false); }, 2},
      {"a background step too small to show", [&] { viewer.camera->GetComponent<engine::Camera>()->backgroundColor.r += 0.001f; }, 1},
      {"a background step that shows", [&] { viewer.camera->GetComponent<engine::Camera>()->backgroundColor.r += 0.01f; }, 2},
      {"the swirl starts turning", [&] { renderer.SetFloat(*swirl, "_TimeScale", 1); }, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.ClearFrames();
    const size_t before = renderer.Frames().size();
    // One drawer serves all ten frames, since it must remember the last drawn look. A new one for
    // each case keeps the cases apart.
    SceneDrawer drawer(renderer, nullptr);
    for (int i = 0; i < 10; ++i) {
      // The change comes before Prepare, so the plan of this same frame already contains it.
      if (i == 5) c.change();
      drawer.Prepare(*scene, width, 1080);
      // Both calls work on the plan from Prepare, so they must follow it. A skipped frame adds
      // nothing to the renderer's list, which is what the count below relies on.
      if (!drawer.PreparedLooksDrawn()) drawer.DrawPrepared();
    }
    EXPECT_EQ(renderer.Frames().size() - before, c.drawn);
    // Back to the start for the next case.
    picture->color.a = 1;
    picture->texture = texture.value;
    picture->Object().GetComponent<engine::RectTransform>()->anchoredPosition.x = 0;
    picture->Object().SetActive(true);
    width = 1920;
    // The uploaded pixels and _SpiralStrength are not put back. That does not disturb later
    // counts, because the next case's new drawer draws its first frame whatever they hold.
    renderer.SetFloat(*swirl, "_TimeScale", 0);
    viewer.camera->GetComponent<engine::Camera>()->backgroundColor = background;
  }
}

TEST_F(SceneDrawerTest, WorldLinesDrawBehindTheCanvasThroughTheMainCamera) {
  Picture(Plane(layers::DepthPosition::Bottom), "picture");
  auto* holder = scene->CreateObject("Lines");
  auto* line = scene->CreateObject("Line", holder)->AddComponent<engine::LineRenderer>();
  // Point 0 is never set and is expected at the origin below.
  line->SetPositionCount(3);
  line->SetPosition(1, {1, 2, 3});
  line->SetPosition(2, {4, 5, 6});
  line->startWidth = 0.05f;
  line->endWidth = 0.1f;
  line->material = 7;
  auto* single = scene->CreateObject("Dot", holder)->AddComponent<engine::LineRenderer>();
  single->SetPositionCount(1);  // one point is no line
  auto* cam = engine::Camera::Main(*scene);
  ASSERT_NE(cam, nullptr);
  cam->position = {0, 1, -5};
  cam->fieldOfView = 45;

  auto& frame = Draw(1920, 1080);
  ASSERT_EQ(frame.lines.size(), 1u);
  // One entry for each item drawn, false for a line and true for a quad: the line goes first and
  // so lies behind the picture.
  EXPECT_EQ(frame.order, (std::vector<bool>{false, true}));
  const auto& item = frame.lines[0];
  EXPECT_EQ(item.points, (std::vector<render::Vec3>{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(item.startWidth, 0.05f);
  EXPECT_EQ(item.endWidth, 0.1f);
  EXPECT_EQ(item.material.value, 7u);
  EXPECT_EQ(renderer.GetCamera().position, (render::Vec3{0, 1, -5}));
  EXPECT_EQ(renderer.GetCamera().verticalFovDegrees, 45.0f);

  // Only the parent is switched off, so this shows that lines, like pictures, follow the state of
  // the objects above them.
  holder->SetActive(false);
  EXPECT_TRUE(Draw(1920, 1080).lines.empty());
}

// The demo layer set at start (saved while its layers played), drawn every frame: nothing of a
// loaded layer is drawn or heard before the frame in which the enable-all sequence switches it on.
TEST_F(SceneDrawerTest, ALoadedLayerSetShowsAndPlaysNothingBeforeItsSwitchOn) {
  // The layers use the same renderer that records the frames, so their texture ids can be compared
  // with the recorded quads.
  scene->Backends().Provide<render::Renderer>(&renderer);
  namespace fs = std::filesystem;
  const fs::path themes = viewer.settings->GetFullPath();
  const fs::path folder = themes / "Sounds";
  ASSERT_TRUE(tools::demo::WriteChordWav(folder / "tone.wav", {440}, 0.5, 22050).ok());
  {
    // A separate scene builds the layers to be saved. It ends with this block, so what the viewer
    // shows later can only come from the file.
    engine::Scene store("Store", Services(), false);
    auto* saved = store.CreateObject("LayerContainer");
    for (const char* name : {"One", "Two"}) {
      auto* obj = store.CreateObject(name, saved);
      auto* layer = obj->AddComponent<layers::MediaLayer>();
      obj->AddComponent<playback::VideoPlayer>();
      obj->AddComponent<playback::AudioSource>();
      layer->SetLayerName(name);
      layer->_mediaPath = folder.string();
      layer->_videoPlayType = layers::VideoPlayType::FromStart;
      // Sets the stored field directly instead of calling SetLayerEnabled, so the file holds
      // layers marked as on, the state that could make them show or play as soon as they are
      // loaded.
      layer->Fields().Find("_layerEnabled")->set(*layer, engine::FieldValue(true));
    }
    const fs::path demo = themes / "Saves" / "demo.es3";
    // The media paths are made relative to the save file before it is written, so this has to
    // precede SaveLayerContainer.
    settings::ConvertMediaFoldersToRelative(*saved, demo.string());
    ASSERT_TRUE(settings::SaveLayerContainer(*saved, demo).ok());
  }
  FirstFrame();
  // Times of the first sighting, one for each layer; -1 means not seen yet.
  std::vector<double> switchedOn(2, -1), heard(2, -1);
  while (Now() < 7.0) {
    StepSeconds(0.01);
    auto& frame = Draw(1920, 1080);
    // Until both layers hang in the container the set is not loaded, and there is nothing to look
    // at.
    if (viewer.layerContainer->ChildCount() != 2) continue;
    for (size_t i = 0; i < 2; ++i) {
      auto* layer = viewer.layerContainer->Child(i)->GetComponent<layers::MediaLayer>();
      // Noted before the quads are checked, so the frame in which a layer goes on already counts
      // as on and may show its picture.
      if (switchedOn[i] < 0 && layer->IsLayerEnabled()) switchedOn[i] = Now();
      auto* source = layer->Object().GetComponent<playback::AudioSource>();
      if (heard[i] < 0 && source && source->IsPlaying()) heard[i] = Now();
      if (switchedOn[i] >= 0) continue;
      // 0 stands for no texture. Such a layer is skipped in the loop below, as it has no id to
      // look for among the quads.
      const auto texture = layer->DisplayImage() ? layer->DisplayImage()->texture : 0u;
      for (auto& q : frame.quads) EXPECT_FALSE(texture && q.texture.value == texture) << i << " at " << Now();
    }
    // The sound is decoded on a worker: give it real time too.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GT(switchedOn[i], 5.0) << "loaded at 5.2 s, switched on from 5.9 s";
    ASSERT_GT(heard[i], 0) << "it plays once it is on";
    // Both times are read from the same clock in the same step, so sound in the very frame of the
    // switch-on gives equal values and passes. One step earlier would be about 0.01 s less, far
    // beyond the tolerance.
    EXPECT_GE(heard[i], switchedOn[i] - 1e-9);
  }
}

}  // namespace
}  // namespace strata::app
