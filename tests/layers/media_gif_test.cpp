// GIF items of a media layer from files that used to hurt: a damaged file keeps its good frames,
// a large one is decoded off the main thread into two textures, a huge canvas is shown scaled
// down, and a layer torn down while a GIF decodes leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "media/gif_fixture.h"
#include "render/null_renderer.h"

namespace strata::layers {
namespace {

namespace fs = std::filesystem;
using namespace media::fixture;

// Builds GIF files on the fly, whole, cut short, noisy or with a huge canvas, and plays them
// through a media layer on the null renderer, whose texture counts show what was created and
// released. A test writes its file first and adds the layer second, because the layer lists its
// folder when it starts. The layer comes back switched off, so the test's own switch-on is the
// moment the GIF begins to load. Large files are decoded on another thread, and those tests step
// frames until the pictures turn up.
void WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Frames of noise: about a byte per pixel however it is compressed.
std::vector<uint8_t> NoisyGif(int width, int height, int frames) {
  GifFixture f;
  f.width = width;
  f.height = height;
  // All 256 entries are filled, so any byte value is a valid index into the palette.
  for (int i = 0; i < 256; ++i) f.globalPalette.push_back(Rgb{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
  uint32_t seed = 7;
  for (int i = 0; i < frames; ++i) {
    GifFixtureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.hasControl = true;
    frame.delayCs = 5;
    frame.indices.resize(static_cast<size_t>(width) * height);
    // The fixed seed gives the same file on every run, and it carries on from frame to frame so
    // the frames differ. Unsigned overflow wraps by definition. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    for (auto& index : frame.indices) index = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    f.frames.push_back(std::move(frame));
  }
  return EncodeGif(f);
}

class MediaGifTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
    media = temp.path() / "media";
  }
  MediaLayer* AddMedia(VideoPlayType type) {
    auto* layer = scene->CreateObject("G", container)->AddComponent<MediaLayer>();
    layer->_mediaPath = media.string();
    layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = 5;
    layer->_videoPlayType = type;
    // Switched off before the first frame, so starting the layer loads no picture and the caller
    // can take counts first.
    layer->SetLayerEnabled(false);
    FirstFrame();
    return layer;
  }
  // Steps 10 ms frames, in real time too, until `done` or 10 s.
  template <class F>
  bool FramesUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      StepSeconds(0.01);
    }
    // Asked once more after the loop, so a condition met by the very last step still counts as
    // success.
    return done();
  }
  render::TextureSize ShownTextureSize(MediaLayer* layer) {
    return renderer.GetTextureSize(render::TextureId{layer->DisplayImage()->texture});
  }
  render::NullRenderer renderer;
  fs::path media;
};

TEST_F(MediaGifTest, ATruncatedGifPlaysTheFramesBeforeTheCut) {
  strata::testing::WriteGif(media / "cut.gif", {5, 5, 5});
  fs::resize_file(media / "cut.gif", fs::file_size(media / "cut.gif") - 4);  // into the last frame's data
  auto* layer = AddMedia(VideoPlayType::FullLength);
  layer->SetLayerEnabled(true);
  // No frame has been stepped since the switch-on: a file this small is decoded within that call.
  ASSERT_EQ(layer->CurrentGifFrames().size(), 2u);
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning, "GIF damaged after frame 2"));
  EXPECT_EQ(log.Texts(base::LogLevel::Error).size(), 0u);
  const auto frames = layer->CurrentGifFrames();
  std::set<uint32_t> shown{layer->DisplayImage()->texture};
  // Eight steps make 80 ms: past the first frame's 50 ms, but before the second one ends at 100
  // ms.
  for (int i = 0; i < 8; ++i) {
    StepSeconds(0.01);
    shown.insert(layer->DisplayImage()->texture);
  }
  EXPECT_EQ(shown, (std::set<uint32_t>{frames[0].texture.value, frames[1].texture.value}));
  // Only the two surviving frames count: 0.1 / 0.03 is about 3.33, where three frames would have
  // given 5.
  EXPECT_NEAR(layer->TimeNextCycle(), 2 * 0.05f / 0.03f, 1e-3);
}

TEST_F(MediaGifTest, ALargeGifLoadsOffTheMainThreadIntoTwoTextures) {
  WriteFile(media / "big.gif", NoisyGif(1280, 720, 6));
  ASSERT_GT(fs::file_size(media / "big.gif"), size_t{1} << 20);
  auto* layer = AddMedia(VideoPlayType::FromStart);
  // Taken after the layer has started, so textures it already holds do not count against the two
  // allowed below.
  const int before = renderer.LiveTextureCount();
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->CurrentGifFrames().empty()) << "still decoding: the frame loop goes on";
  ASSERT_TRUE(FramesUntil([&] { return !layer->CurrentGifFrames().empty(); }));
  EXPECT_EQ(layer->CurrentGifFrames().size(), 6u);
  EXPECT_EQ(ShownTextureSize(layer), (render::TextureSize{1280, 720}));
  std::set<uint32_t> shown;
  const double start = Now();
  // Six frames of 0.05 s make a pass of 0.3 s, so 0.7 s covers two full passes and a texture made
  // per frame would show up in the set.
  ASSERT_TRUE(FramesUntil([&] {
    shown.insert(layer->DisplayImage()->texture);
    return Now() - start > 0.7;
  }));
  EXPECT_EQ(shown.size(), 2u) << "frames take turns in two textures";
  EXPECT_LE(renderer.LiveTextureCount() - before, 2);
  scene->Destroy(&layer->Object());
  StepSeconds(0.01);
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 0) << "each texture released once";
}

TEST_F(MediaGifTest, AHugeCanvasShowsScaledDown) {
  GifFixture f;
  f.width = f.height = 8192;
  f.globalPalette = {{255, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    GifFixtureFrame frame;
    // The single-pixel frames sit at 0, 2000, 4000 and 6000 on both axes, all inside the canvas,
    // so the file stays tiny while the canvas has 8192 x 8192 = 67,108,864 pixels.
    frame.left = frame.top = i * 2000;
    frame.width = frame.height = 1;
    frame.indices = {static_cast<uint8_t>(i % 2)};
    f.frames.push_back(frame);
  }
  WriteFile(media / "huge.gif", EncodeGif(f));
  auto* layer = AddMedia(VideoPlayType::FromStart);
  layer->SetLayerEnabled(true);
  ASSERT_TRUE(FramesUntil([&] { return !layer->CurrentGifFrames().empty(); }));
  const auto size = ShownTextureSize(layer);
  EXPECT_EQ(size.width, size.height);
  EXPECT_LE(int64_t{size.width} * size.height, GifPictures::kMaxPicturePixels);
  EXPECT_EQ(log.Texts(base::LogLevel::Error).size(), 0u);
}

TEST_F(MediaGifTest, TornDownWhileTheGifDecodes) {
  WriteFile(media / "big.gif", NoisyGif(1280, 720, 3));
  // Destroys the layer before any frame has run, after one and after three, to catch the decode at
  // different stages. Each round adds a new layer over the same file.
  for (int steps : {0, 1, 3}) {
    auto* layer = AddMedia(VideoPlayType::FromStart);
    layer->SetLayerEnabled(true);
    for (int i = 0; i < steps; ++i) StepSeconds(0.01);
    scene->Destroy(&layer->Object());
    StepSeconds(0.01);
    EXPECT_EQ(renderer.LiveTextureCount(), 0);
  }
}

}  // namespace
}  // namespace strata::layers
