// The media layer over real files made by the tests, the recording renderer and a loopback
// HTTP server: listing, cycle and show times, pictures, GIF pacing, WebP, remote pictures,
// switching, teardown.
#include "layers/media_layer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "net/http_client.h"
#include "render/null_renderer.h"
#include "support/loopback_server.h"

namespace strata::layers {
namespace {

namespace fs = std::filesystem;
using strata::testing::WriteBytes;
using strata::testing::WriteGif;
using strata::testing::WritePng;
using strata::testing::WriteWebp;

// Runs media layers over small files written into a temporary folder and checks what is listed,
// shown, timed, logged and released. A test writes its files, adds a layer, sets its fields and
// calls FirstFrame, which starts the layer and lists the folder; switching the layer on then loads
// the first item. Time is the scene's manual clock, moved in 10 ms frames, so show times can be
// checked to within a frame or two. Texture ids tell one load from the next, even when the same
// file is loaded again.
class MediaLayerTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    scene->Backends().Provide<net::HttpClient>(&http);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
    media = temp.path() / "media";
    fs::create_directories(media);
  }

  // The layer has not started when it is returned, so tests can still change fields before
  // FirstFrame. Equal minimum and maximum lengths turn the random show time into exactly 1 s.
  MediaLayer* AddMedia(const std::string& name, const fs::path& folder) {
    auto* obj = scene->CreateObject(name, container);
    auto* layer = obj->AddComponent<MediaLayer>();
    layer->SetLayerName(name);
    layer->_mediaPath = folder.string();
    layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = 1;
    return layer;
  }
  // One frame of `dt` seconds, with the HTTP client polled as the program does.
  void Frame(double dt = 0.01) {
    // Polled before the step, so whatever the poll delivers is in place when the layer runs its
    // frame.
    http.Poll();
    StepSeconds(dt);
  }
  void FramesFor(double seconds, double dt = 0.01) {
    // The loop below stops half a frame early to absorb rounding in the summed clock: 3 s at 0.01
    // gives 300 frames, not 301.
    double end = Now() + seconds;
    while (Now() < end - dt / 2) Frame(dt);
  }
  std::string Shown(MediaLayer* l) { return fs::path(l->CurrentImage()).filename().string(); }
  render::TextureSize ShownSize(MediaLayer* l) {
    return renderer.GetTextureSize(render::TextureId{l->DisplayImage()->texture});
  }

  render::NullRenderer renderer;
  net::HttpClient http;
  fs::path media;
};

TEST_F(MediaLayerTest, ListsOnlyMediaFilesDirectlyInTheFolder) {
  // Only the last extension decides, so this one counts as a PNG.
  WritePng(media / "a.jpg.png", 4, 4);
  WritePng(media / "B.PNG", 4, 4);
  WriteGif(media / "upper.GIF", {10});
  // The listing goes by name and does not look at the content: this text file is still expected
  // among the results.
  WriteBytes(media / "clip.mp4", "not really a video");
  WriteBytes(media / "clip.MP4", "x");
  WriteBytes(media / "notes.txt", "text");
  WritePng(media / "sub" / "deep.png", 4, 4);
  auto* layer = AddMedia("L", media);
  FirstFrame();
  std::vector<std::string> names;
  for (auto& p : layer->FileList()) names.push_back(fs::path(p).filename().string());
  std::sort(names.begin(), names.end());
  // Case matters by type: B.PNG is listed, upper.GIF and clip.MP4 are not. The sort is by byte
  // value, which puts the capital B before the small a.
  EXPECT_EQ(names, (std::vector<std::string>{"B.PNG", "a.jpg.png", "clip.mp4"}));
  EXPECT_TRUE(log.Contains(base::LogLevel::Info, "Found 3 valid media files in folder '" + media.string() + "'"));
  EXPECT_EQ(layer->GetLayerType(), LayerTypes::Media);
}

TEST_F(MediaLayerTest, AnEmptyOrMissingFolderSwitchesTheLayerOff) {
  auto* empty = AddMedia("Empty", "");
  auto* missing = AddMedia("Missing", media / "nope");
  FirstFrame();
  EXPECT_FALSE(empty->IsLayerEnabled());
  EXPECT_FALSE(missing->IsLayerEnabled());
  EXPECT_TRUE(log.Contains(base::LogLevel::Error, "Error getting files from directory: "));
  EXPECT_FALSE(log.Contains(base::LogLevel::Info, "Found 0 valid media files in folder ''")) << "an empty path logs nothing";
  log.Clear();
  // A switch-on with nothing to play is refused: the layer stays off and says why in a warning
  // rather than an error.
  empty->SetLayerEnabled(true);
  EXPECT_FALSE(empty->IsLayerEnabled());
  EXPECT_TRUE(log.Contains(base::LogLevel::Warning,
                           "No media files available in folder ''. Layer will remain disabled."));
}

TEST_F(MediaLayerTest, PicturesShowFitToTheCanvasAndChangeAtTheirShowTime) {
  WritePng(media / "wide.png", 1000, 500);
  WritePng(media / "tall.png", 300, 1000);
  auto* layer = AddMedia("L", media);
  layer->_minOpacity = 0.2f;
  layer->_maxOpacity = 0.4f;
  FirstFrame();
  EXPECT_FALSE(layer->ImageObject()->ActiveSelf()) << "loaded behind an inactive picture at start";
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->ImageObject()->ActiveSelf());
  EXPECT_EQ(layer->ImageObject()->Name(), "[MediaLayer]L");
  EXPECT_EQ(layer->ImageObject()->Parent(), settings->GetDepthLayer(DepthPosition::Top));
  auto* rect = layer->DisplayImage()->Object().GetComponent<engine::RectTransform>();
  // The picture is scaled by the smaller of the two ratios to a 1920 x 1080 canvas. For 1000 x 500
  // that is min(1.92, 2.16), giving 1920 x 960; for 300 x 1000 it is min(6.4, 1.08), giving 324 x
  // 1080. The opacity must fall between the two limits set above for each new item.
  auto expectFit = [&] {
    auto size = ShownSize(layer);
    if (size.width == 1000) {
      EXPECT_NEAR(rect->sizeDelta.x, 1920, 1e-3);
      EXPECT_NEAR(rect->sizeDelta.y, 960, 1e-3);
    } else {
      EXPECT_NEAR(rect->sizeDelta.x, 1080 * 0.3, 1e-2);
      EXPECT_NEAR(rect->sizeDelta.y, 1080, 1e-3);
    }
    EXPECT_GE(layer->DisplayImage()->color.a, 0.2f);
    EXPECT_LE(layer->DisplayImage()->color.a, 0.4f);
  };
  expectFit();
  std::vector<double> changes;
  std::string before = layer->CurrentImage();
  double t0 = Now();
  uint32_t shown = layer->DisplayImage()->texture;
  // 350 frames are 3.5 s, enough for the changes due at 1, 2 and 3 s.
  for (int i = 0; i < 350; ++i) {
    Frame();
    // Compares textures, not file names: a random pick may choose the same file again, which still
    // loads a new texture.
    if (layer->DisplayImage()->texture != shown) {
      shown = layer->DisplayImage()->texture;
      changes.push_back(Now() - t0);
      expectFit();
    }
  }
  // A new item (possibly the same file again) every second, counted from its choice.
  ASSERT_GE(changes.size(), 3u);
  EXPECT_NEAR(changes[0], 1.0, 0.011);
  // The tolerance grows by a frame with each change, since every switch may land up to one frame
  // late and the next is counted from there.
  EXPECT_NEAR(changes[1], 2.0, 0.021);
  EXPECT_LE(renderer.LiveTextureCount(), 2) << "the render texture and the picture on show";
}

TEST_F(MediaLayerTest, PlayImagesOffKeepsTheFirstItemUntilRight) {
  WritePng(media / "a.png", 8, 8);
  auto* layer = AddMedia("L", media);
  layer->_playImages = false;
  FirstFrame();
  layer->SetLayerEnabled(true);
  auto first = layer->DisplayImage()->texture;
  // Three show times go by, so a running cycle would have replaced the item by now.
  FramesFor(3);
  EXPECT_EQ(layer->DisplayImage()->texture, first);
  PressTogether({engine::Key::Right});
  EXPECT_NE(layer->DisplayImage()->texture, first) << "the same file loads anew";
}

// Left brings the item shown before back for a show time of its own, on the manual clock; a save
// in between (folders made relative, written, made absolute again) leaves it working.
TEST_F(MediaLayerTest, LeftBringsThePreviousItemBackForItsOwnShowTime) {
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}) WritePng(media / name, 8, 8);
  for (bool saveBetween : {false, true}) {
    SCOPED_TRACE(saveBetween ? "after a save" : "no save");
    auto* layer = AddMedia(saveBetween ? "Saved" : "L", media);
    FirstFrame();
    layer->SetLayerEnabled(true);
    const std::string first = layer->CurrentImage();
    // Right until another file shows (a random pick may repeat the one on show).
    for (int i = 0; i < 20 && layer->CurrentImage() == first; ++i) {
      PressTogether({engine::Key::Right});
      Frame();
    }
    ASSERT_NE(layer->CurrentImage(), first);
    const std::string second = layer->CurrentImage();
    // Half of the second item's show time is used up before Left is pressed. If the returning item
    // inherited the old deadline, it would vanish 0.5 s later, in the middle of the 95 frames
    // (0.95 s) checked below.
    FramesFor(0.5);
    if (saveBetween) {
      const std::string file = (temp.path() / "Saves" / "set.es3").string();
      layer->ConvertToRelativePaths(file);
      EXPECT_EQ(layer->CurrentImage(), "") << "the file holds no current item";
      // The item on show has to come back with the absolute paths, since the second Left further
      // down expects to return to it.
      layer->ConvertToAbsolutePaths(file);
      EXPECT_EQ(layer->CurrentImage(), second);
    }
    log.Clear();
    PressTogether({engine::Key::Left});
    EXPECT_EQ(layer->CurrentImage(), first);
    const auto shown = layer->DisplayImage()->texture;
    // It stays for its show time (1 s), with no random file in between.
    for (int i = 0; i < 95; ++i) {
      // Both the name and the texture are checked in every frame, because a reload of the same
      // file would keep the name and change only the texture.
      Frame();
      ASSERT_EQ(layer->CurrentImage(), first) << "frame " << i;
      ASSERT_EQ(layer->DisplayImage()->texture, shown) << "frame " << i;
    }
    EXPECT_FALSE(log.Contains(base::LogLevel::Error, "File not found"));
    // Left again goes back to the item it replaced.
    PressTogether({engine::Key::Left});
    // The two items trade places: going back to the first made the second the previous one.
    EXPECT_EQ(layer->CurrentImage(), second);
    // A new play type replays the current item rather than a blank one.
    layer->SetVideoPlayType(VideoPlayType::RandomizedStart);
    EXPECT_FALSE(layer->CurrentImage().empty());
    EXPECT_FALSE(log.Contains(base::LogLevel::Error, "File not found"));
    // Removed so that the next round's key presses meet a single layer.
    scene->Destroy(&layer->Object());
    Frame();
  }
}

TEST_F(MediaLayerTest, AnEnabledLayerWhoseFolderFillsCyclesAgain) {
  auto* layer = AddMedia("L", media);  // empty folder: switched off at start
  FirstFrame();
  layer->SetLayerEnabled(true);  // still empty: off again
  EXPECT_FALSE(layer->CycleRunning());
  WritePng(media / "a.png", 8, 8);
  // Files added to the folder count only after it has been listed again.
  layer->LoadImages();
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->CycleRunning());
  // The folder empties while on, the cycle ends, and refilling it restarts the cycle.
  fs::remove(media / "a.png");
  layer->LoadImages();
  // With the list empty the running cycle gets one frame to end. The refill below needs none:
  // LoadImages itself starts the cycle again while the layer is on.
  Frame();
  EXPECT_FALSE(layer->CycleRunning());
  WritePng(media / "b.png", 8, 8);
  layer->LoadImages();
  EXPECT_TRUE(layer->CycleRunning());
  // Longer than one show time, so the restarted cycle has had to pick an item by itself.
  FramesFor(1.5);
  EXPECT_EQ(Shown(layer), "b.png");
}

TEST_F(MediaLayerTest, GifFramesShowForTheirDelaysAndFullLengthMovesOnAfterOnePass) {
  struct Case {
    std::vector<int> delaysCs;
    VideoPlayType type;
    std::vector<double> frameTimes;  // when frames 1, 2, ... go up, from the load
    double itemEnd;                  // when the next item starts (negative: not within 3 s)
  } cases[] = {
      // No delays in the file: the routine's own 0.2 s per frame for four frames.
      {{0, 0, 0, 0}, VideoPlayType::FullLength, {0.2, 0.4, 0.6}, 0.8},
      // File delays 5 and 20 hundredths.
      {{5, 20, 5}, VideoPlayType::FullLength, {0.05, 0.25}, 0.3},
      // On FromStart the frames loop until the random show time (1 s).
      {{10, 10}, VideoPlayType::FromStart, {0.1, 0.2, 0.3}, 1.0},
  };
  // Delays add up: 5, 20 and 5 hundredths put frame 1 up at 0.05 s and frame 2 at 0.25 s, and the
  // pass ends at 0.30 s. In the looping case the two frames keep swapping every 0.1 s until the
  // show time of 1 s runs out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delaysCs.size());
    // Each case needs a folder with only its own GIF, or a random pick could load the one from the
    // case before.
    fs::remove_all(media);
    WriteGif(media / "anim.gif", c.delaysCs);
    auto* layer = AddMedia("G", media);
    layer->_videoPlayType = c.type;
    FirstFrame();
    layer->SetLayerEnabled(true);
    ASSERT_EQ(layer->CurrentGifFrames().size(), c.delaysCs.size());
    double t0 = Now();
    // A copy on purpose: the layer's own list is replaced when the next item loads, and the first
    // item's textures are needed to notice that moment.
    auto frames = layer->CurrentGifFrames();
    std::vector<double> ups;
    double ended = -1;
    uint32_t shown = layer->DisplayImage()->texture;
    EXPECT_EQ(shown, frames[0].texture.value);
    while (Now() - t0 < 3 && ended < 0) {
      Frame();
      uint32_t now = layer->DisplayImage()->texture;
      // The next item is the same file loaded anew, so its textures have other ids. An id outside
      // the first set therefore marks the end of the first showing.
      bool isFrame = std::any_of(frames.begin(), frames.end(), [&](auto& f) { return f.texture.value == now; });
      if (!isFrame) ended = Now() - t0;
      else if (now != shown) ups.push_back(Now() - t0);
      shown = now;
    }
    // Only the leading changes are compared; the looping GIF produces more of them than its case
    // lists.
    for (size_t i = 0; i < c.frameTimes.size(); ++i) {
      ASSERT_LT(i, ups.size());
      EXPECT_NEAR(ups[i], c.frameTimes[i], 0.011) << "frame " << i + 1;
    }
    EXPECT_NEAR(ended, c.itemEnd, 0.021);
    scene->Destroy(&layer->Object());
    Frame();
  }
}

TEST_F(MediaLayerTest, BrokenWebPFilesMoveOnOneFrameAtATime) {
  // Odd numbers become empty files and even ones a WebP header followed by junk, 25 of each, so
  // both ways of failing are mixed.
  for (int i = 0; i < 50; ++i) WriteBytes(media / ("bad" + std::to_string(i) + ".webp"), i % 2 ? "" : "RIFFxxxxWEBPjunk");
  auto* layer = AddMedia("W", media);
  FirstFrame();
  Frame();
  // Drops what the start logged, so the counts below begin at the switch-on.
  log.Clear();
  layer->SetLayerEnabled(true);  // must not recurse through fifty broken files
  EXPECT_EQ(log.Count(base::LogLevel::Error, "WebP"), 1) << "the next broken file waits for the next frame";
  for (int i = 0; i < 20; ++i) Frame();
  // One attempt at the switch-on and one in each of 20 frames make 21. That stays below the 50
  // files, so the longer waits that follow once every file has failed cannot have begun.
  EXPECT_EQ(log.Count(base::LogLevel::Error, "WebP"), 21) << "one broken file per frame";
  EXPECT_EQ(renderer.LiveTextureCount(), 0) << "the render texture went with the first picture load";
}

TEST_F(MediaLayerTest, WebPStillAndFirstFrameOfAnAnimation) {
  WriteWebp(media / "anim.webp", 6, 4, /*animated=*/true);
  auto* layer = AddMedia("W", media);
  layer->_videoPlayType = VideoPlayType::FullLength;
  FirstFrame();
  layer->SetLayerEnabled(true);
  EXPECT_EQ(ShownSize(layer), (render::TextureSize{6, 4}));
  // The 3 s replace the 1 s show time that AddMedia sets, so the value cannot have come from
  // there.
  EXPECT_FLOAT_EQ(layer->TimeNextCycle(), 3.0f) << "an animated WebP shows 3 s on FullLength";
  fs::remove(media / "anim.webp");
  WriteWebp(media / "still.WEBP", 5, 5, false);
  // The old file is gone and the new one unknown until the folder is listed again. PlayNext then
  // loads the picture within the call, without a frame in between.
  layer->LoadImages();
  layer->PlayNext();
  EXPECT_EQ(ShownSize(layer), (render::TextureSize{5, 5}));
}

// Adds a local HTTP server that hands out one small PNG, at once or after a delay. Its handlers
// run on the server's threads, while the layer sees replies only when Frame polls the client.
class RemotePictureTest : public MediaLayerTest {
 protected:
  void SetUp() override {
    MediaLayerTest::SetUp();
    WritePng(media / "pic.png", 7, 3);
    // Filled before the server starts, because the handlers read these bytes from other threads.
    png = ReadAll(media / "pic.png");
    server.Server().Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    server.Server().Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      // 400 ms is shorter than the 700 ms the slow-reply test keeps running, so the reply falls
      // due while that test is still watching.
      server.SleepUnlessStopping(std::chrono::milliseconds(400));
      res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    ASSERT_TRUE(server.Start());
  }
  static std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs frames until the predicate holds or a real-time bound passes.
  template <typename F>
  bool FramesUntil(F done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // Waits up to 5 ms of real time for network activity, so the loop does not spin; the frame
      // after it then polls. Each round still moves the scene's clock by only 10 ms, whatever the
      // real time spent.
      http.WaitForActivity(std::chrono::milliseconds(5));
      Frame();
    }
    return done();
  }
  strata::test::LoopbackServer server;
  std::vector<char> png;
};

// Remote items reach a layer as its current item (a loaded layer set, a theme package).
void SetCurrentItem(MediaLayer* layer, const std::string& item) {
  // Sets the field by name through the layer's field table. This alone shows nothing, so callers
  // follow it with PlayImage.
  layer->Fields().Find("_currentImage")->set(*layer, engine::FieldValue(item));
}

TEST_F(RemotePictureTest, FetchedPictureShowsAndFailuresAreLogged) {
  auto* layer = AddMedia("R", media);
  // With the cycle on, a local picture could take the remote item's place while its reply is still
  // awaited.
  layer->_playImages = false;
  FirstFrame();
  layer->SetLayerEnabled(true);
  struct Case {
    std::string url;
    const char* logged;  // empty: the picture shows
  } cases[] = {
      {server.Url("/pic.png"), ""},
      {server.Url("/missing.png"), "Failed to load remote image: HTTP"},
      {"http://127.0.0.1:1/refused.png", "Failed to load remote image: "},
  };
  // The cases are a picture that arrives, a path the server has no handler for, which gives an
  // HTTP error status, and an address that refuses the connection. For the last only the start of
  // the message is checked, not the reason after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    log.Clear();
    SetCurrentItem(layer, c.url);
    layer->PlayImage();
    EXPECT_EQ(layer->DisplayImage()->texture, 0u) << "nothing shows while the reply is on its way";
    if (*c.logged == 0) {
      ASSERT_TRUE(FramesUntil([&] { return layer->DisplayImage()->texture != 0; }));
      EXPECT_EQ(ShownSize(layer), (render::TextureSize{7, 3}));
    } else {
      ASSERT_TRUE(FramesUntil([&] { return log.Contains(base::LogLevel::Error, c.logged); }));
      EXPECT_EQ(layer->DisplayImage()->texture, 0u);
    }
  }
}

TEST_F(RemotePictureTest, ASlowReplyAfterTheLayerMovedOnNeverLands) {
  auto* layer = AddMedia("R", media);
  layer->_playImages = false;
  FirstFrame();
  layer->SetLayerEnabled(true);
  // Counted with one local picture on show. The test ends in the same state, so a texture made
  // from the late reply would raise the count by one.
  int baseline = renderer.LiveTextureCount();
  SetCurrentItem(layer, server.Url("/slow.png"));
  layer->PlayImage();
  // Gives the request a frame to get under way, so PlayNext has a waiting download to replace.
  Frame();
  layer->PlayNext();  // the local picture replaces the waiting download
  auto local = layer->DisplayImage()->texture;
  ASSERT_NE(local, 0u);
  FramesUntil([] { return false; }, 700);  // long past the slow reply
  EXPECT_EQ(layer->DisplayImage()->texture, local);
  EXPECT_EQ(renderer.LiveTextureCount(), baseline) << "no texture leaked by a late reply";
  EXPECT_EQ(http.PendingCount(), 0u) << "the request went with its item";
}

TEST_F(MediaLayerTest, TeardownReleasesEveryTextureOnceAndRemovesThePicture) {
  WriteGif(media / "anim.gif", {5, 5, 5});
  WritePng(media / "a.png", 8, 8);
  auto* layer = AddMedia("T", media);
  layer->_useSpiralEffect = true;
  FirstFrame();
  layer->SetLayerEnabled(true);
  for (int i = 0; i < 6; ++i) layer->PlayNext();  // GIFs and pictures in turn
  FramesFor(0.2);
  // Fetched before the layer is destroyed, since the picture object that leads to it goes away
  // with the layer.
  auto* plane = layer->ImageObject()->Parent();
  ASSERT_NE(plane, nullptr);
  EXPECT_GT(renderer.LiveTextureCount(), 0);
  // The material belongs to the layer, not to the item: seven loads have still made just one.
  EXPECT_EQ(renderer.LiveMaterialCount(), 1);
  scene->Destroy(&layer->Object());
  Frame();
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
  EXPECT_EQ(renderer.IgnoredReleaseCount(), 0) << "no texture released twice";
  EXPECT_EQ(renderer.LiveMaterialCount(), 0);
  EXPECT_EQ(plane->ChildCount(), 0u) << "the picture object left its plane";
}

TEST_F(MediaLayerTest, ALayerSwitchedOffBeforeItsStartShowsNothing) {
  WritePng(media / "a.png", 8, 8);
  auto* layer = AddMedia("Off", media);
  // Comes before FirstFrame, so the layer starts in the off state and must not load its first
  // item.
  layer->SetLayerEnabled(false);
  FirstFrame();
  FramesFor(0.5);
  EXPECT_FALSE(layer->ImageObject()->ActiveSelf());
  // The picture object exists and still shows the layer's own render texture, which the first load
  // would have replaced.
  EXPECT_EQ(layer->DisplayImage()->texture, layer->RenderTexture().value) << "no picture was loaded";
  EXPECT_FALSE(layer->CycleRunning());
  // Switching off before the start, and disabling twice, touch nothing that is missing.
  auto* early = AddMedia("Early", media);
  early->SetLayerEnabled(false);
  early->SetLayerEnabled(false);
}

TEST_F(MediaLayerTest, DisablingStopsEverythingAndEnablingPicksAfresh) {
  WriteGif(media / "anim.gif", {5, 5});
  auto* layer = AddMedia("D", media);
  FirstFrame();
  layer->SetLayerEnabled(true);
  ASSERT_FALSE(layer->CurrentGifFrames().empty());
  layer->SetLayerEnabled(false);
  EXPECT_TRUE(layer->CurrentGifFrames().empty());
  EXPECT_FALSE(layer->ImageObject()->ActiveSelf());
  // Switching off has to stop the GIF frame routine along with the cycle; left running, it would
  // go on to show textures that are already released.
  EXPECT_EQ(scene->Routines().CountFor(layer), 0u);
  EXPECT_EQ(renderer.LiveTextureCount(), 0);
  layer->SetLayerEnabled(true);
  EXPECT_TRUE(layer->CycleRunning());
  layer->SetLayerEnabled(true);  // a second switch-on does not double the cycle
  EXPECT_EQ(scene->Routines().CountFor(layer), 2u) << "the cycle and the GIF frame routine";
}

TEST_F(MediaLayerTest, EachLayerMakesItsOwnSpiralMaterial) {
  WritePng(media / "a.png", 8, 8);
  auto* layer = AddMedia("S", media);
  layer->_useSpiralEffect = true;
  layer->_spiralStrength = 2.5f;
  FirstFrame();
  layer->SetLayerEnabled(true);
  auto mat = layer->SpiralMaterial();
  ASSERT_TRUE(mat);
  EXPECT_EQ(layer->DisplayImage()->material, mat.value);
  EXPECT_EQ(renderer.GetFloat(mat, "_SpiralStrength"), 2.5f);
  // DuplicateLayer returns a general layer pointer. The cast holds because the copy of a media
  // layer is a media layer too.
  auto* copy = static_cast<MediaLayer*>(manager->DuplicateLayer(layer));
  // Gives the copy the frame it needs to start before it is switched on.
  Frame();
  copy->SetLayerEnabled(true);
  EXPECT_TRUE(copy->SpiralMaterial());
  EXPECT_NE(copy->SpiralMaterial(), mat) << "a copy never shares the source's material";
  scene->Destroy(&layer->Object());
  Frame();
  // Destroying the source must release its material and leave the copy's alone. The PlayNext below
  // then shows the copy still applying its own to a new item.
  EXPECT_EQ(renderer.LiveMaterialCount(), 1);
  copy->PlayNext();
  EXPECT_EQ(copy->DisplayImage()->material, copy->SpiralMaterial().value);
}

TEST_F(MediaLayerTest, DepthPlaneAndVolume) {
  WritePng(media / "a.png", 8, 8);
  auto* layer = AddMedia("V", media);
  FirstFrame();
  layer->UpdateDepth(DepthPosition::Bottom);
  EXPECT_EQ(layer->ImageObject()->Parent(), settings->GetDepthLayer(DepthPosition::Bottom));
  layer->_playAudio = false;
  layer->SetVolume(0.7f);
  // The layer remembers the volume it was given even while its audio is off; only the audio source
  // and the video track are held at zero.
  EXPECT_FLOAT_EQ(layer->CurrentVolume(), 0.7f);
  EXPECT_FLOAT_EQ(layer->GetAudioSource()->Volume(), 0.0f);
  EXPECT_FLOAT_EQ(layer->GetVideoPlayer()->TrackVolume(), 0.0f);
  // Passing true brings the sound back: the source rises from 0 to at least 0.5, although
  // _playAudio was set to false above.
  layer->UpdateMuteState(true);
  EXPECT_GE(layer->GetAudioSource()->Volume(), 0.5f);
}

}  // namespace
}  // namespace strata::layers
