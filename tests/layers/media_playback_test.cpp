// Video and audio items of the media layer: render-texture sizing, play types and the end
// watchers on the manual clock against a scripted video backend; audio files decoded for real.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "render/null_renderer.h"

namespace strata::layers {
namespace {

namespace fs = std::filesystem;

// A video backend whose clip plays on the scene's frame clock.
class ScriptedVideo final : public playback::VideoBackend {
 public:
  // Copied into a backend when it is built, so a test fills in the fixture's script before the
  // layer gets its video.
  struct Script {
    int width = 1280, height = 720;
    double length = 60;
    int framesToPrepare = 3;
    std::string errorOnPrepare;  // raised on the first update after Prepare
  };
  ScriptedVideo(const engine::Scene& scene, const Script& script) : scene_(scene), script_(script) {}

  void SetUrl(std::string url) override { url_ = std::move(url); }
  void Prepare() override {
    ++prepares;
    prepared_ = false;
    updatesSincePrepare_ = 0;
  }
  bool IsPrepared() const override { return prepared_; }
  void Play() override {
    playing_ = true;
    playStart_ = Now();
  }
  // Clearing prepared_ makes Length, Width and Height read 0 until the next Prepare has run its
  // course. The prepares and seeks records stay, since tests compare them across items.
  void Stop() override {
    playing_ = false;
    prepared_ = false;
    position_ = 0;
  }
  bool IsPlaying() const override { return playing_ && (loop_ || Raw() < script_.length); }
  // At 9.5 s a looping 4 s clip reads 1.5, and one that does not loop reads 4. The length check
  // keeps fmod from a zero divisor, which would give NaN.
  double Time() const override {
    double t = Raw();
    return loop_ && script_.length > 0 ? std::fmod(t, script_.length) : std::min(t, script_.length);
  }
  // The time anchor moves with the position: after 3 s of play a seek to 10 makes Raw read 10,
  // where the old anchor would give 13.
  void Seek(double s) override {
    position_ = s;
    playStart_ = Now();
    seeks.push_back(s);
  }
  void SetLoop(bool loop) override { loop_ = loop; }
  double Length() const override { return prepared_ ? script_.length : 0; }
  int Width() const override { return prepared_ ? script_.width : 0; }
  int Height() const override { return prepared_ ? script_.height : 0; }
  void SetVolume(float v) override { volume = v; }
  void Update() override {
    if (prepares == 0 || prepared_) return;
    // The counter is the first operand, so it goes up on each call that gets here. It is 1 once
    // per Prepare, which gives one error per attempt; the test of the error text below keeps a
    // failing clip from becoming prepared.
    if (++updatesSincePrepare_ == 1 && !script_.errorOnPrepare.empty() && onError) {
      onError(script_.errorOnPrepare);
      return;
    }
    if (updatesSincePrepare_ >= script_.framesToPrepare && script_.errorOnPrepare.empty()) prepared_ = true;
  }

  bool Looping() const { return loop_; }
  int prepares = 0;
  std::vector<double> seeks;
  float volume = 1;

 private:
  double Now() const { return scene_.FrameTimeSeconds(); }
  double Raw() const { return playing_ ? position_ + (Now() - playStart_) : position_; }
  const engine::Scene& scene_;
  Script script_;
  std::string url_;
  bool prepared_ = false, playing_ = false, loop_ = false;
  double position_ = 0, playStart_ = 0;
  int updatesSincePrepare_ = 0;
};

// Gives the scene a null renderer and a factory of scripted clips, so a layer runs its own loading
// and timing code while the test steers the clip through script and watches it through last.
class MediaPlaybackTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    factory = [this]() -> std::unique_ptr<playback::VideoBackend> {
      auto v = std::make_unique<ScriptedVideo>(*scene, script);
      // The caller owns the backend. The borrowed pointer in last dangles once that backend is
      // gone, so tests read it while the layer that uses it is alive.
      last = v.get();
      return v;
    };
    scene->Backends().Provide<playback::VideoBackendFactory>(&factory);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
    media = temp.path() / "media";
    fs::create_directories(media);
  }
  // Equal minimum and maximum leave one possible show time, so the expected times can be exact.
  MediaLayer* AddVideoLayer(ResizeType resize, VideoPlayType type, float showMin = 10, float showMax = 10) {
    // These bytes are no real video: the file has to exist with a video ending, and the scripted
    // backend does not open it.
    strata::testing::WriteBytes(media / "clip.mp4", "scripted");
    auto* obj = scene->CreateObject("V", container);
    auto* layer = obj->AddComponent<MediaLayer>();
    layer->_mediaPath = media.string();
    layer->_resizeType = resize;
    layer->_videoPlayType = type;
    layer->_imageDisplayMinLength = showMin;
    layer->_imageDisplayMaxLength = showMax;
    return layer;
  }
  // Switches the layer on and runs frames until its video plays (or 100 frames).
  void StartPlaying(MediaLayer* layer) {
    FirstFrame();
    layer->SetLayerEnabled(true);
    // Gives up after 100 frames without a failure of its own, so a test that needs a playing video
    // checks VideoPreparing itself.
    for (int i = 0; i < 100 && layer->VideoPreparing(); ++i) StepSeconds(0.01);
  }
  // Seconds until the layer starts its next item (another prepare), at most `limit`.
  double TimeToNextItem(double limit) {
    int before = last->prepares;
    auto* backend = last;
    double t0 = Now();
    while (Now() - t0 < limit) {
      StepSeconds(0.01);
      if (last != backend || backend->prepares != before) return Now() - t0;
    }
    return -1;
  }

  render::NullRenderer renderer;
  ScriptedVideo::Script script;
  ScriptedVideo* last = nullptr;
  playback::VideoBackendFactory factory;
  fs::path media;
};

TEST_F(MediaPlaybackTest, RenderTextureFollowsTheCanvasAndTheResizeType) {
  // Fit takes the smaller of the two scale factors and Fill the larger. For 640x480 on 1920x1080
  // they are 3 and 2.25, which gives 1440x1080 and 1920x1440. 1280x720 has the canvas's aspect, so
  // both factors are 1.5 and the two types agree.
  struct Case {
    int w, h;
    float W, H;
    ResizeType type;
    int rw, rh;
    bool stretch;
  } cases[] = {
      {1280, 720, 1920, 1080, ResizeType::Fit, 1920, 1080, false},
      {1280, 720, 1920, 1080, ResizeType::Fill, 1920, 1080, false},
      {1280, 720, 1920, 1080, ResizeType::Stretch, 1920, 1080, true},
      {1280, 720, 1920, 1080, ResizeType::ActualSize, 1280, 720, false},
      {640, 480, 1920, 1080, ResizeType::Fit, 1440, 1080, false},
      {640, 480, 1920, 1080, ResizeType::Fill, 1920, 1440, false},
      {1000, 500, 1025, 600, ResizeType::Fit, 1025, 512, false},  // 512.5 goes to the even 512
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " type " << static_cast<int>(c.type));
    script.width = c.w;
    script.height = c.h;
    scene->FindWithTag("MainCanvas")->GetComponent<engine::Canvas>()->rect = {0, 0, c.W, c.H};
    auto* layer = AddVideoLayer(c.type, VideoPlayType::FromStart);
    StartPlaying(layer);
    ASSERT_FALSE(layer->VideoPreparing());
    auto size = renderer.GetTextureSize(layer->RenderTexture());
    EXPECT_EQ(size.width, c.rw);
    EXPECT_EQ(size.height, c.rh);
    EXPECT_EQ(layer->DisplayImage()->texture, layer->RenderTexture().value);
    auto* rect = layer->DisplayImage()->Object().GetComponent<engine::RectTransform>();
    if (c.stretch) {
      EXPECT_EQ(rect->anchorMax, (engine::Vec2{1, 1}));
    } else {
      EXPECT_EQ(rect->sizeDelta, (engine::Vec2{static_cast<float>(c.rw), static_cast<float>(c.rh)}));
    }
    // The layer goes, and a frame runs, before the next case, so its texture has to be released
    // for the final count to reach 0.
    scene->Destroy(&layer->Object());
    StepSeconds(0.01);
  }
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
}

TEST_F(MediaPlaybackTest, WatchersMoveOnHalfASecondEarly) {
  // movesOnAfter is the end less half a second, but at least 0: 60 gives 59.5, and a 0.4 s video
  // gives 0, not -0.1. The 4 s clip is shorter than its 10 s show time, so it has to loop to fill
  // it.
  struct Case {
    const char* what;
    double length;
    VideoPlayType type;
    float show;
    double movesOnAfter;
    bool loops;
  } cases[] = {
      {"full length 60 s", 60, VideoPlayType::FullLength, 10, 59.5, false},
      {"4 s video, 10 s show time", 4, VideoPlayType::FromStart, 10, 9.5, true},
      {"show time 0.5 s", 30, VideoPlayType::FromStart, 0.5f, 0.0, false},
      {"full length 0.4 s video", 0.4, VideoPlayType::FullLength, 10, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script.length = c.length;
    auto* layer = AddVideoLayer(ResizeType::Fit, c.type, c.show, c.show);
    FirstFrame();
    layer->SetLayerEnabled(true);
    // The folder holds one clip, so moving on shows as another Prepare on this same backend.
    auto* backend = last;
    int prepares = backend->prepares;
    double playingAt = -1, moved = -1;
    for (int frame = 0; frame < 8000 && moved < 0; ++frame) {
      StepSeconds(0.01);
      // A new Prepare before any frame saw the clip playing counts as 0 s, since such an item may
      // end as soon as it starts.
      if (backend->prepares != prepares) moved = playingAt < 0 ? 0 : Now() - playingAt;
      else if (playingAt < 0 && backend->IsPlaying()) {
        playingAt = Now();
        EXPECT_EQ(backend->Looping(), c.loops);
      }
    }
    // The margin is one 10 ms frame and a little for rounding. A layer that does not move on
    // leaves moved at -1, which fails even the cases that expect 0.
    EXPECT_NEAR(moved, c.movesOnAfter, 0.011);
    scene->Destroy(&layer->Object());
    StepSeconds(0.01);
  }
}

TEST_F(MediaPlaybackTest, RandomizedStartSeeksWithinTheVideoAndShortOnesStartAtZero) {
  // The latest start is the length less the longest show time: 100 - 10 = 90, whichever show time
  // from 5 to 10 s is drawn. For the 5 s clip that would be -5, so it starts at 0.
  struct Case {
    double length;
    bool atZero;
  } cases[] = {{5, true}, {100, false}};
  for (const auto& c : cases) {
    script.length = c.length;
    auto* layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::RandomizedStart, 5, 10);
    StartPlaying(layer);
    ASSERT_FALSE(last->seeks.empty());
    double at = last->seeks.back();
    if (c.atZero)
      EXPECT_EQ(at, 0);
    else {
      EXPECT_GE(at, 0);
      EXPECT_LE(at, c.length - 10) << "even the longest show time fits before the end";
    }
    scene->Destroy(&layer->Object());
    StepSeconds(0.01);
  }
}

TEST_F(MediaPlaybackTest, TheTimerStandsStillWhileAVideoPrepares) {
  // More updates than the 30 frames below supply, so the clip is still preparing when the timer is
  // read, after 0.3 s of scene time.
  script.framesToPrepare = 50;
  auto* layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::FromStart, 1, 1);
  FirstFrame();
  layer->SetLayerEnabled(true);
  for (int i = 0; i < 30; ++i) StepSeconds(0.01);
  EXPECT_TRUE(layer->VideoPreparing());
  EXPECT_FLOAT_EQ(layer->TimeSinceLastCycle(), 0);
}

TEST_F(MediaPlaybackTest, RightWhilePreparingEndsThatLoad) {
  script.framesToPrepare = 20;
  strata::testing::WritePng(media / "still.png", 8, 8);
  auto* layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::FromStart);
  fs::remove(media / "still.png");  // the first item is the video
  layer->_playImages = false;
  FirstFrame();
  layer->SetLayerEnabled(true);
  ASSERT_TRUE(layer->VideoPreparing());
  // Swaps the folder's content and has the layer list it again, so that Right moves to the picture
  // while the video is still loading.
  strata::testing::WritePng(media / "still.png", 8, 8);
  fs::remove(media / "clip.mp4");
  layer->LoadImages();
  PressTogether({engine::Key::Right});
  EXPECT_FALSE(layer->VideoPreparing());
  auto still = layer->DisplayImage()->texture;
  ASSERT_NE(still, 0u);
  // Twice the 20 updates the clip needs: a load left running would have finished by now and
  // replaced the picture.
  for (int i = 0; i < 40; ++i) StepSeconds(0.01);
  EXPECT_EQ(layer->DisplayImage()->texture, still) << "the video never appears over the picture";
}

TEST_F(MediaPlaybackTest, ErrorsMissingFilesAndSoundlessPicturesMoveOnOrWait) {
  script.errorOnPrepare = "decoder failed";
  auto* layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::FromStart, 1, 1);
  FirstFrame();
  layer->SetLayerEnabled(true);
  StepSeconds(0.01);
  StepSeconds(0.01);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Video playback error: decoder failed"));
  EXPECT_GE(last->prepares + 0, 1);
  scene->Destroy(&layer->Object());
  StepSeconds(0.01);

  // An audio-only file has a 0 x 0 picture: a failed load, and the layer moves on.
  script = {};
  // The clip prepares normally and then reports 0x0, so this failure shows after preparation and
  // does not come through onError.
  script.width = script.height = 0;
  layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::FromStart, 5, 5);
  FirstFrame();
  layer->SetLayerEnabled(true);
  int firstPrepares = last->prepares;
  // The folder's only file failed: the next attempt waits out the first back-off second.
  for (int i = 0; i < 110; ++i) StepSeconds(0.01);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Video has no picture (0x0)"));
  // 1.1 s is well short of the 5 s show time, so the new Prepare comes from the back-off and not
  // from the item's normal end.
  EXPECT_GT(last->prepares, firstPrepares);
  scene->Destroy(&layer->Object());
  StepSeconds(0.01);

  layer = AddVideoLayer(ResizeType::Fit, VideoPlayType::FromStart);
  fs::remove(media / "clip.mp4");
  FirstFrame();
  // Listed by LoadImages and then deleted, so the layer holds a path whose file is gone when it is
  // switched on.
  strata::testing::WriteBytes(media / "gone.mp4", "x");
  layer->LoadImages();
  fs::remove(media / "gone.mp4");
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Video file not found: "));
  EXPECT_FALSE(layer->VideoPreparing());
}

// A mono 16-bit WAV of `seconds` of a 440 Hz tone.
void WriteWav(const fs::path& file, double seconds, int rate = 8000) {
  // For 2 s at the default rate this gives 16000 frames, 32000 data bytes and a RIFF size of
  // 32036; a fraction of a frame is dropped.
  int frames = static_cast<int>(seconds * rate);
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) pcm[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159 * 440 / rate));
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  uint32_t data = static_cast<uint32_t>(frames * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, and the
  // samples come on top.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(pcm.data()), data);
}

// Threads of this process, as the kernel lists them.
int ThreadCount() {
  int n = 0;
  // Linux keeps one entry here per live thread, so the count falls back when a thread has really
  // ended.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(MediaPlaybackTest, ALayerDestroyedWhileItsAudioDecodesTakesTheDecodeWithIt) {
  WriteWav(media / "long.wav", 20 * 60, 22050);  // long enough that its decode is still running
  const int threadsBefore = ThreadCount();
  // The first pass destroys the object; the second switches the layer off and leaves the object
  // alive. Either way the decode has to be gone one frame later.
  for (bool disable : {false, true}) {
    auto* obj = scene->CreateObject("A", container);
    auto* layer = obj->AddComponent<MediaLayer>();
    layer->_mediaPath = media.string();
    FirstFrame();
    layer->SetLayerEnabled(true);
    StepSeconds(0.01);
    if (disable) {
      layer->SetLayerEnabled(false);
    } else {
      scene->Destroy(obj);
    }
    StepSeconds(0.01);
    EXPECT_EQ(ThreadCount(), threadsBefore) << "the decode was stopped and its thread joined";
    // This message comes with a clip that starts to play, so its absence shows that the decode was
    // cut short and had not simply finished.
    EXPECT_FALSE(log.Contains(base::LogLevel::Info, "Playing audio with volume: "));
    if (disable) scene->Destroy(obj);
  }
}

TEST_F(MediaPlaybackTest, AudioFilesPlayForTheirLengthOrTheirShowTime) {
  WriteWav(media / "tone.wav", 2.0);
  // For the 2 s tone FullLength takes the clip's length over the show time of 5, and FromStart
  // takes the show time.
  struct Case {
    VideoPlayType type;
    float show;
    double nextCycle;
  } cases[] = {{VideoPlayType::FullLength, 5, 2.0}, {VideoPlayType::FromStart, 5, 5.0}};
  for (const auto& c : cases) {
    auto* obj = scene->CreateObject("A", container);
    auto* layer = obj->AddComponent<MediaLayer>();
    layer->_mediaPath = media.string();
    layer->_videoPlayType = c.type;
    layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = c.show;
    FirstFrame();
    log.Clear();
    layer->SetLayerEnabled(true);
    EXPECT_FALSE(layer->ImageObject()->ActiveSelf()) << "audio hides the picture";
    // Decoding takes real time, which the manual clock cannot hurry, so the wait is measured on
    // steady_clock. The short steps in the loop let the layer pick up the result while scene time
    // hardly moves.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(layer->GetAudioSource()->Clip()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      StepSeconds(0.001);
    }
    ASSERT_TRUE(layer->GetAudioSource()->Clip());
    EXPECT_NEAR(layer->GetAudioSource()->Clip()->Length(), 2.0, 0.01);
    EXPECT_TRUE(layer->GetAudioSource()->IsPlaying());
    EXPECT_NEAR(layer->TimeNextCycle(), c.nextCycle, 0.01);
    EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Playing audio with volume: "));
    // Past the end of the 2 s clip. With FromStart almost 3 s of show time are left, and the
    // source still falls silent.
    StepSeconds(2.1);
    EXPECT_FALSE(layer->GetAudioSource()->IsPlaying()) << "audio clips never loop";
    scene->Destroy(obj);
    StepSeconds(0.01);
  }
  auto* obj = scene->CreateObject("Missing", container);
  auto* layer = obj->AddComponent<MediaLayer>();
  WriteWav(media / "gone.wav", 0.1);
  layer->_mediaPath = media.string();
  FirstFrame();
  fs::remove(media / "gone.wav");
  fs::remove(media / "tone.wav");
  // Written again so that LoadImages lists it, then deleted: the layer's one item is a path
  // without a file.
  WriteWav(media / "gone.wav", 0.1);
  layer->LoadImages();
  fs::remove(media / "gone.wav");
  layer->_videoPlayType = VideoPlayType::FullLength;
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Audio file not found: "));
  for (int i = 0; i < 110; ++i) StepSeconds(0.01);  // past the first back-off second
  EXPECT_GT(log.Count(base::LogLevel::Error, "Audio file not found: "), 1)
      << "a failed audio load does not hold the timer: the layer moves on";
}

}  // namespace
}  // namespace strata::layers
