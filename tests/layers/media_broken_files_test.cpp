// A folder of broken media files of every kind, played by a media layer with the real decoders
// and the FFmpeg video backend: the layer logs, moves on and never crashes or stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "playback/ffmpeg_video_backend.h"
#include "render/null_renderer.h"

namespace strata::layers {
namespace {

namespace fs = std::filesystem;

// Puts empty, cut short and nonsense files of several formats beside one good PNG in a folder and
// lets a switched-on layer work through them. The renderer and the video factory go to the scene's
// backends before the scene is built. Two clocks run: StepSeconds moves the scene's clock, while
// decoders need real time, so the loop sleeps a little as well.
class BrokenMediaTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    scene->Backends().Provide<playback::VideoBackendFactory>(&factory);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
  }
  render::NullRenderer renderer;
  playback::VideoBackendFactory factory = playback::FfmpegVideoBackendFactory();
};

TEST_F(BrokenMediaTest, EveryKindOfBrokenFileIsSkipped) {
  auto folder = temp.path() / "broken";
  using strata::testing::WriteBytes;
  WriteBytes(folder / "empty.png", "");
  WriteBytes(folder / "garbage.jpg", std::string(5000, '\x7f'));
  WriteBytes(folder / "header-only.gif", "GIF89a");
  // A damaged GIF under a still-picture name is read by our GIF decoder, never by SDL2_image's.
  WriteBytes(folder / "damaged-gif.jpg", std::string("GIF89a\x02\0\x02\0\x80\0\0", 13) + "\0\0\0\xff\xff\xff,\0\0\0\0\x02\0\x02\0\0\x02\xff\xee");
  WriteBytes(folder / "truncated.webp", "RIFF\x10\0\0\0WEBPVP8 ");
  WriteBytes(folder / "anim-liar.webp", "RIFF....WEBPVP8X....ANIM....");
  WriteBytes(folder / "random.mp4", std::string(20000, '\x42'));
  WriteBytes(folder / "empty.webm", "");
  WriteBytes(folder / "zero.wav", "");
  WriteBytes(folder / "noise.mp3", std::string(3000, '\x13'));
  strata::testing::WritePng(folder / "good.png", 16, 16);
  auto* obj = scene->CreateObject("Broken", container);
  auto* layer = obj->AddComponent<MediaLayer>();
  obj->AddComponent<playback::VideoPlayer>();
  obj->AddComponent<playback::AudioSource>();
  layer->_mediaPath = folder.string();
  // Show times of 0.05 to 0.1 s are 5 to 10 frames at the 10 ms step, so the whole folder fits
  // well within the time limit.
  layer->_imageDisplayMinLength = 0.05f;
  layer->_imageDisplayMaxLength = 0.1f;
  FirstFrame();
  layer->SetLayerEnabled(true);
  std::set<std::string> seen;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Picks are random and may repeat, so the set counts distinct names. The goal is the layer's own
  // list, not the number of files written above.
  while (seen.size() < layer->FileList().size() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StepSeconds(0.01);
    seen.insert(fs::path(layer->CurrentImage()).filename().string());
  }
  EXPECT_EQ(seen.size(), layer->FileList().size()) << "the layer went on through every file";
  EXPECT_TRUE(layer->IsLayerEnabled());
  EXPECT_TRUE(layer->CycleRunning());
  // A lower bound only, because the random picks decide how often each broken file is tried.
  EXPECT_GT(log.Texts(base::LogLevel::Error).size(), 3u);
  scene->Destroy(obj);
  StepSeconds(0.01);
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
}

}  // namespace
}  // namespace strata::layers
