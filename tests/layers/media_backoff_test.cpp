// A media layer whose every file fails: after one attempt per file the attempts spread out
// (1 s, doubling to 30 s), each logs one error line, a repeat says how often it came, and a
// changed folder starts afresh.
#include <gtest/gtest.h>

#include <set>

#include "fixtures/layer_fixture.h"
#include "fixtures/media_files.h"
#include "layers/media_layer.h"
#include "render/null_renderer.h"

namespace strata::layers {
namespace {

namespace fs = std::filesystem;
using strata::testing::WriteBytes;

class MediaBackoffTest : public strata::testing::LayerSceneFixture {
 protected:
  void SetUp() override {
    scene->Backends().Provide<render::Renderer>(&renderer);
    BuildScene();
    scene->FindWithTag("MainCanvas")->AddComponent<engine::Canvas>();
  }
  render::NullRenderer renderer;
};

TEST_F(MediaBackoffTest, AttemptsSpreadOutOnceEveryFileFailedAndAFolderChangeStartsAfresh) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    VideoPlayType type;  // FullLength: a failed GIF leaves a show time of 0
    const char* line;
  } cases[] = {
      {"BrokenWebpMovesOnAtOnce", "bad.webp", "RIFFxxxxWEBPjunk", VideoPlayType::FromStart, "Failed to load WebP from"},
      {"DamagedGifWithNoShowTime", "bad.gif", "GIF89a\x02", VideoPlayType::FullLength, "Error loading file"},
  };
  constexpr double kDt = 0.05;
  const double gaps[] = {1, 2, 4, 8, 16, 30, 30};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = temp.path() / c.name;
    WriteBytes(folder / c.file, c.bytes);
    auto* layer = scene->CreateObject(c.name, container)->AddComponent<MediaLayer>();
    layer->_mediaPath = folder.string();
    layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = 0.5f;
    layer->_videoPlayType = c.type;
    layer->SetLayerEnabled(false);  // nothing is tried before the switch-on below
    FirstFrame();
    log.Clear();
    layer->SetLayerEnabled(true);
    std::vector<double> attempts{Now()};
    int lines = 1;
    ASSERT_EQ(log.Count(base::LogLevel::Error, c.line), 1);
    const double end = Now() + 95;
    while (Now() < end) {
      StepSeconds(kDt);
      const int now = log.Count(base::LogLevel::Error, c.line);
      ASSERT_LE(now, lines + 1) << "one line per attempt, at " << Now();
      if (now > lines) attempts.push_back(Now());
      lines = now;
    }
    EXPECT_EQ(log.Texts(base::LogLevel::Error).size(), static_cast<size_t>(lines)) << "no other error lines";
    ASSERT_EQ(attempts.size(), std::size(gaps) + 1);
    for (size_t i = 0; i < std::size(gaps); ++i) {
      const double gap = attempts[i + 1] - attempts[i];
      EXPECT_GE(gap, gaps[i] - kDt / 2) << "attempt " << i + 1;
      EXPECT_LE(gap, gaps[i] + 2.5 * kDt) << "attempt " << i + 1;
    }
    EXPECT_EQ(log.Count(base::LogLevel::Error, "(8 times in a row)"), 1) << "the repeated line carries its count";

    // Listing the folder again starts a fresh run: the next wait is the first one again.
    layer->LoadImages();
    layer->PlayNext();
    const double relisted = Now();
    lines = log.Count(base::LogLevel::Error, c.line);
    while (log.Count(base::LogLevel::Error, c.line) == lines && Now() < relisted + 40) StepSeconds(kDt);
    EXPECT_NEAR(Now() - relisted, gaps[0], 2.5 * kDt);
    scene->Destroy(&layer->Object());
    StepSeconds(kDt);
  }
}

TEST_F(MediaBackoffTest, TheWaitStartsOnlyOnceEachFileOfTheFolderHasFailed) {
  const fs::path folder = temp.path() / "three";
  for (const char* name : {"a.webp", "b.webp", "c.webp"}) WriteBytes(folder / name, "RIFFxxxxWEBPjunk");
  auto* layer = scene->CreateObject("Three", container)->AddComponent<MediaLayer>();
  layer->_mediaPath = folder.string();
  layer->_imageDisplayMinLength = layer->_imageDisplayMaxLength = 0.5f;
  layer->SetLayerEnabled(false);
  FirstFrame();
  layer->SetLayerEnabled(true);
  // Quick attempts, one a frame, until every file failed; then the first wait.
  std::set<std::string> tried;
  double last = Now();
  for (int lines = 1; Now() < last + 0.5;) {
    tried.insert(fs::path(layer->CurrentImage()).filename().string());
    StepSeconds(0.01);
    const int now = log.Count(base::LogLevel::Error, "Failed to load WebP from");
    if (now > lines) last = Now();
    lines = now;
  }
  EXPECT_EQ(tried.size(), 3u) << "no wait while a file of the folder had not failed yet";
  const int before = log.Count(base::LogLevel::Error, "Failed to load WebP from");
  while (log.Count(base::LogLevel::Error, "Failed to load WebP from") == before && Now() < last + 5) StepSeconds(0.01);
  EXPECT_NEAR(Now() - last, FailureBackoff::kFirstDelay, 0.03);
}

}  // namespace
}  // namespace strata::layers
