// The opening scene as built in code, driven through its pointer: each button's role, presses
// that begin on one button and end on another, the login's tool tip, the links' analytics event
// before the browser, and decorations over the buttons that never take a press.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/opening_scene.h"
#include "app/opening_visuals.h"
#include "engine/button.h"
#include "engine/line_renderer.h"
#include "engine/resources.h"
#include "engine/scene_loader.h"
#include "fixtures/scene_fixture.h"
#include "render/null_renderer.h"
#include "os/analytics.h"
#include "os/credential_store.h"
#include "os/url_opener.h"

namespace strata::app {
namespace {

using engine::Vec2;

class OpeningSceneTest : public testing::SceneFixture {
 protected:
  void Build(const opening::LoginSettings& settings) {
    auto& b = scene->Backends();
    b.Provide<engine::SceneLoader>(&loader);
    b.Provide<os::Analytics>(&analytics);
    b.Provide<os::CredentialStore>(&store);
    b.Provide<os::UrlOpener>(&opener);
    parts = BuildOpeningScene(*scene, settings);
    FirstFrame();
  }
  static Vec2 Center(engine::GameObject* obj) {
    auto r = engine::WorldRect(*obj);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  void ClickAt(Vec2 p) {
    pointer.Move(p);
    pointer.Press();
    pointer.Release();
  }
  static opening::LoginSettings Deployed() {
    opening::LoginSettings s;
    s.authorizationEndpoint = "https://login.example/oauth2/authorize";
    s.webService = "https://web.example/api.php";
    s.clientId = "1";
    s.redirectUri = "https://web.example/discord_callback.php";
    s.privacyPolicyUrl = "https://web.example/privacy?lang=en";
    s.termsOfUseUrl = "https://web.example/terms";
    return s;
  }

  engine::RecordingSceneLoader loader;
  os::RecordingAnalytics analytics;
  os::MemoryCredentialStore store;
  std::vector<std::string> events;  // analytics events and opened addresses, in order
  os::UrlOpener opener{[this](const std::vector<std::string>& argv) {
    events.push_back("open " + argv.back());
    return base::Status(base::Ok{});
  }};
  OpeningScene parts;
  ScenePointer pointer{*scene};
};

TEST_F(OpeningSceneTest, EachButtonTakesItsRoleThroughThePointer) {
  Build({});
  ClickAt(Center(parts.agreeButton));
  EXPECT_EQ(loader.loads, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(prefs.GetString("agreeToTerms"), "true");
  EXPECT_TRUE(analytics.collecting());
  ClickAt(Center(parts.quitButton));
  EXPECT_EQ(loader.quits, 1);
  // Unconfigured, the login only says so.
  ClickAt(Center(parts.loginButton));
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Login is not configured"), 1);
  EXPECT_TRUE(events.empty());
}

TEST_F(OpeningSceneTest, APressCountsOnlyWhereItBeganAndEnded) {
  Build({});
  pointer.Move(Center(parts.quitButton));
  pointer.Press();
  pointer.Move(Center(parts.agreeButton));
  pointer.Release();
  pointer.Move({5, 5});
  pointer.Press();
  pointer.Move(Center(parts.quitButton));
  pointer.Release();
  EXPECT_EQ(loader.quits, 0);
  EXPECT_TRUE(loader.loads.empty());
}

TEST_F(OpeningSceneTest, LoginToolTipShowsOnlyWhileThePointerIsOverTheButton) {
  Build({});
  ASSERT_TRUE(parts.loginTip);
  EXPECT_FALSE(parts.loginTip->ActiveSelf());
  pointer.Move(Center(parts.loginButton));
  EXPECT_TRUE(parts.loginTip->ActiveSelf());
  // The tip lies beside the button and takes no press of its own.
  EXPECT_EQ(pointer.ButtonAt(Center(parts.loginTip)), nullptr);
  pointer.Move({5, 5});
  EXPECT_FALSE(parts.loginTip->ActiveSelf());
}

// Writes each event into the same list as the opened addresses, so their order shows.
class OrderedAnalytics final : public os::Analytics {
 public:
  explicit OrderedAnalytics(std::vector<std::string>& out) : out_(out) {}
  void Initialize() override {}
  void StartDataCollection() override {}
  void Event(const std::string& name, const os::EventParams& params) override {
    for (const auto& [k, v] : params) out_.push_back(name + " " + k + "=" + v);
  }
  bool collecting() const override { return true; }

 private:
  std::vector<std::string>& out_;
};

TEST_F(OpeningSceneTest, DeployedLinksReportTheClickThenOpenTheAddress) {
  Build(Deployed());
  OrderedAnalytics ordered(events);
  scene->Backends().Provide<os::Analytics>(&ordered);
  EXPECT_EQ(parts.loginTip, nullptr);
  ASSERT_TRUE(parts.privacyLink && parts.termsLink);
  ClickAt(Center(parts.privacyLink));
  ClickAt(Center(parts.termsLink));
  EXPECT_EQ(events, (std::vector<std::string>{"ButtonLink_Click url=https://web.example/privacy?lang=en",
                                              "open https://web.example/privacy?lang=en",
                                              "ButtonLink_Click url=https://web.example/terms",
                                              "open https://web.example/terms"}));
  EXPECT_TRUE(loader.loads.empty());
}

TEST_F(OpeningSceneTest, DecorationsOverTheButtonsTakeNoPress) {
  Build({});
  // A floating picture covering the whole screen, drawn over everything.
  auto* cover = scene->CreateObject("Cover", parts.over);
  cover->AddComponent<engine::RectTransform>()->Stretch();
  cover->AddComponent<engine::RawImage>();
  EXPECT_EQ(pointer.ButtonAt(Center(parts.quitButton)), parts.quitButton);
  ClickAt(Center(parts.quitButton));
  EXPECT_EQ(loader.quits, 1);
}

TEST_F(OpeningSceneTest, SpiralsBehindAndFloatingTextsOverTheButtonsTakeNoPress) {
  auto file = engine::ResourceFolder(paths) / "Text/TextFile.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "Drift\n";
  render::NullRenderer renderer;
  scene->Backends().Provide<render::Renderer>(&renderer);
  parts = BuildOpeningScene(*scene, {});
  auto visuals = AddOpeningVisuals(*scene, Templates(), parts);
  // The texts float right over the quit button, at their largest.
  auto quit = Center(parts.quitButton);
  auto over = engine::WorldRect(*parts.over);
  visuals.texts->minX = visuals.texts->maxX = quit.x - (over.x + over.width / 2);
  visuals.texts->minY = visuals.texts->maxY = quit.y - (over.y + over.height / 2);
  visuals.texts->minScale = visuals.texts->maxScale = 2;
  scene->Backends().Provide<engine::SceneLoader>(&loader);
  FirstFrame();

  // Five coloured lines in the world, outside the canvas, so they are drawn behind it.
  auto lines = visuals.spirals->Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]->Object().Parent()->Parent(), nullptr);
  EXPECT_NE(lines[0]->material, 0u);
  auto* shown = visuals.texts->Shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsChildOf(parts.over));
  EXPECT_EQ(shown->GetComponent<engine::PlainTextLabel>()->text, "Drift");

  EXPECT_EQ(pointer.ButtonAt(quit), parts.quitButton);
  ClickAt(quit);
  EXPECT_EQ(loader.quits, 1);
  EXPECT_TRUE(log.Texts(base::LogLevel::Error).empty());
  scene.reset();  // before the renderer its materials live in
}

}  // namespace
}  // namespace strata::app
