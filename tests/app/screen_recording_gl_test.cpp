// The screen recorder end to end: the Viewer drawn through OpenGL under a virtual display, a
// 440 Hz tone in the mixer, Left Control + R twice three seconds apart, and the file read back
// with FFmpeg. The first recorded picture is saved under test-output/app/.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "app/scene_drawer.h"
#include "app/viewer_scene.h"
#include "audio/mixer.h"
#include "audio/null_audio_device.h"
#include "fixtures/scene_fixture.h"
#include "recording/mp4_probe.h"
#include "render/render_test_util.h"
#include "settings/file_path_util.h"

namespace strata::app {
namespace {

namespace fs = std::filesystem;
using engine::Key;
namespace probe = recording::testing;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kRate = 48000;
constexpr double kFrame = 1.0 / 60;

class ScreenRecordingRenderedTest : public strata::testing::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Open(kWidth, kHeight));
    drawer = std::make_unique<SceneDrawer>(*gl.renderer, gl.labels.get());
    scene->Backends().Provide<render::Renderer>(gl.renderer.get());
    scene->Backends().Provide<audio::Mixer>(&mixer);
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    viewer = BuildViewerScene(*scene, Templates());
    viewer.screenRecorder->environment.spawner = [this](const std::vector<std::string>& argv) {
      opened.push_back(argv.back());
      return base::Ok{};
    };
  }
  void TearDown() override {
    scene.reset();
    drawer.reset();
    gl.Close();
  }

  // One frame of the program's loop: input, updates, the device's sound, drawing, the
  // recorder's capture before the swap.
  void Frame(std::initializer_list<Key> down = {}) {
    clock.Advance(engine::Seconds(kFrame));
    input.BeginFrame();
    for (Key k : down) input.Press(k);
    scene->BeginFrame();
    scene->RunStarts();
    scene->RunUpdates();
    scene->RunRoutines();
    device.Render(kRate / 60);
    square->anchoredPosition.x += 4;  // moves, so consecutive pictures differ
    drawer->Draw(*scene, kWidth, kHeight);
    viewer.videoRecorder->CaptureFrame(kWidth, kHeight);
    gl.context->Swap();
    scene->EndFrame();
  }
  void PressShortcut() {
    input.Press(Key::LeftControl);
    Frame({Key::R});
    input.Release(Key::R);
    input.Release(Key::LeftControl);
  }

  render::testing::GlRig gl;
  std::unique_ptr<SceneDrawer> drawer;
  audio::Mixer mixer{kRate};
  audio::NullAudioDevice device{mixer};
  ViewerScene viewer;
  engine::RectTransform* square = nullptr;
  std::vector<std::string> opened;
};

TEST_F(ScreenRecordingRenderedTest, ShortcutRecordsThreeSecondsOfTheViewAndItsTone) {
  // A red square on the top plane and a looping 440 Hz tone (440 whole periods a second).
  auto* obj = scene->CreateObject("square", viewer.settings->GetDepthLayer(layers::DepthPosition::Top));
  square = obj->AddComponent<engine::RectTransform>();
  square->sizeDelta = {300, 300};
  obj->AddComponent<engine::RawImage>()->color = {1, 0, 0, 1};
  std::vector<float> tone(kRate * 2);
  for (size_t i = 0; i < kRate; ++i)
    tone[2 * i] = tone[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
  const audio::SourceId source = mixer.CreateSource();
  mixer.SetClip(source, mixer.CreateClip(tone, 2, kRate));
  mixer.SetLoop(source, true);
  mixer.Play(source);
  FirstFrame();
  for (int i = 0; i < 5; ++i) Frame();

  PressShortcut();
  ASSERT_TRUE(viewer.screenRecorder->IsRecording());
  const fs::path file = viewer.screenRecorder->OutputPath();
  EXPECT_EQ(file.parent_path(), fs::path(paths.persistentDataPath) / "Recordings");
  for (int i = 0; i < 3 * 60 - 1; ++i) Frame();
  PressShortcut();
  EXPECT_FALSE(viewer.screenRecorder->IsRecording());

  // Frames go on, as in the program, until the finished file is reported.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (viewer.screenRecorder->MessageText()->text.rfind("Recording Saved: ", 0) != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Frame();
  }
  EXPECT_EQ(viewer.screenRecorder->MessageText()->text, "Recording Saved: " + file.filename().string());
  EXPECT_EQ(opened, std::vector<std::string>{(fs::path(paths.persistentDataPath) / "Recordings").string()});

  const probe::Probe p = probe::ProbeFile(file);
  ASSERT_TRUE(p.opened);
  EXPECT_EQ(p.video, AV_CODEC_ID_H264);
  EXPECT_EQ(p.audio, AV_CODEC_ID_AAC);
  EXPECT_EQ(p.width, kWidth);
  EXPECT_EQ(p.height, kHeight);
  EXPECT_DOUBLE_EQ(p.frameRate, 30.0);
  EXPECT_NEAR(p.videoPackets, 90, 1);
  EXPECT_NEAR(p.duration, 3.0, 0.1);
  EXPECT_FALSE(probe::HasFragments(file));

  int rate = 0;
  const auto left = probe::DecodeLeftChannel(file, rate);
  ASSERT_EQ(rate, kRate);
  ASSERT_GT(left.size(), static_cast<size_t>(kRate * 2.5));
  const std::vector<float> middle(left.begin() + kRate / 2, left.begin() + kRate * 5 / 2);
  EXPECT_NEAR(probe::EstimateFrequency(middle, rate), 440.0, 0.5);

  // The first picture: the square in the middle of the view, the right way up, with the
  // message line's text near the top.
  int width = 0, height = 0;
  auto rgba = probe::DecodeFirstPicture(file, width, height);
  ASSERT_EQ(width, kWidth);
  const render::Image picture{width, height, std::move(rgba)};
  render::testing::SavePng(picture, "screen_recording_first_picture", "app");
  auto at = [&](int x, int y, int c) { return picture.Pixel(x, y)[c]; };
  const int cx = kWidth / 2 + 30, cy = kHeight / 2;
  EXPECT_GT(at(cx, cy, 0), 200);
  EXPECT_LT(at(cx, cy, 1), 60);
  EXPECT_LT(at(cx, cy, 2), 60);
}

}  // namespace
}  // namespace strata::app
