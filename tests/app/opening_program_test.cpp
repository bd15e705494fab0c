// The program as a person starts it for the first time: its window opens on the opening screen
// (saved as test-output/app/opening.png, the pointer over the unconfigured login button with its
// tip showing), and a real mouse click through SDL agrees or quits; a kept token that the
// loopback web service admits leads on by itself. Agreeing switches to "Viewer" after the frame;
// the opening scene ends with its routines and requests, while the backends live on.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/opening_hooks.h"
#include "app/program.h"
#include "fixtures/scene_fixture.h"
#include "net/http_client.h"
#include "os/credential_store.h"
#include "render/render_test_util.h"
#include "support/loopback_server.h"

namespace strata::app {
namespace {

namespace fs = std::filesystem;

void Save(const render::Image& image, const std::string& name) { render::testing::SavePng(image, name, "app"); }

// Holds a request to the loopback service and notes whether its reply was ever handled.
class RequestProbe : public engine::Component {
  STRATA_COMPONENT(RequestProbe)
 public:
  std::string url;
  bool* handled = nullptr;
  void Start() override { StartRoutine(Fetch()); }

 private:
  engine::Routine Fetch() {
    auto request = GetScene().Backends().Find<net::HttpClient>()->Get(url);
    auto done = [request] { return request->IsDone(); };
    co_await engine::WaitUntil(done);
    *handled = true;
  }
};

class OpeningProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"STRATA_AUTHORIZATION_ENDPOINT", "STRATA_WEB_SERVICE", "STRATA_CLIENT_ID",
                          "STRATA_REDIRECT_URI", "STRATA_PRIVACY_POLICY_URL", "STRATA_TERMS_OF_USE_URL"})
      unsetenv(v);
    setenv("STRATA_PREFERENCES_FILE", (temp.path() / "config" / "preferences.json").c_str(), 1);
    setenv("STRATA_PERSISTENT_PATH", (temp.path() / "data").c_str(), 1);
    setenv("STRATA_CACHE_PATH", (temp.path() / "cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The credentials go to the private file under the temporary folder.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    server.Server().Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      while (server.SleepUnlessStopping(std::chrono::milliseconds(5))) {
      }
      res.set_content("late", "text/plain");
    });
    server.Server().Get("/api.php", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("action") == "login" && req.get_param_value("access_token") == "kept")
        res.set_content(R"({"id":"42","access_token":"renewed","beta_approved":"1"})", "application/json");
      else
        res.set_content(R"({"id":"","access_token":""})", "application/json");
    });
    ASSERT_TRUE(server.Start());
  }
  void Open() {
    Options options;
    // A bound in time, not frames: under a virtual display frames are not paced, and a busy
    // machine may take many of them to answer.
    options.maxSeconds = 30;
    program = Program::Create(options);
    ASSERT_TRUE(program);
  }
  void TearDown() override {
    program.reset();
    server.Stop();
  }

  // A window position over the middle of `obj`.
  SDL_Point WindowPoint(engine::GameObject* obj) {
    auto r = engine::WorldRect(*obj);
    int w = 0, h = 0;
    SDL_GetWindowSize(program->Context().Window(), &w, &h);
    auto px = program->Context().DrawableSize();
    float scale = parts.canvas->GetComponent<engine::Canvas>()->ScaleFactor(px.width, px.height);
    float x = (r.x + r.width / 2) * scale, y = static_cast<float>(px.height) - (r.y + r.height / 2) * scale;
    return {static_cast<int>(std::lround(x * w / px.width)), static_cast<int>(std::lround(y * h / px.height))};
  }
  static void Push(Uint32 type, SDL_Point p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = p.x;
      e.motion.y = p.y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = p.x;
      e.button.y = p.y;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
    }
    SDL_PushEvent(&e);
  }

  // Runs the program from the opening screen; on frame 3 the real pointer moves over the login
  // button; once its tip shows (or after 200 frames) the screen is saved; two frames later
  // `target` is clicked.
  int RunAndClick(engine::GameObject* OpeningScene::*target) {
    Open();
    program->RegisterScene(kOpeningSceneName, [this, target](Program& p, engine::Scene& scene, engine::Scene& templates) {
      auto hooks = BuildOpeningHooks(p, scene, templates, &parts);
      auto* probe = scene.CreateObject("Probe")->AddComponent<RequestProbe>();
      probe->url = server.Url("/held");
      probe->handled = &replyHandled;
      hooks.wantsFrame = [] { return true; };  // the screen is read back
      hooks.afterDraw = [this, target, &p] {
        ++openingFrames;
        if (!target) return;
        // Warped rather than pushed, so the window system's own pointer events agree with it.
        if (openingFrames == 3) {
          auto at = WindowPoint(parts.loginButton);
          SDL_WarpMouseInWindow(p.Context().Window(), at.x, at.y);
        }
        if (openingFrames > 3 && savedAt == 0) {
          tipShown = parts.loginTip && parts.loginTip->ActiveSelf();
          if (tipShown || openingFrames >= 200) {
            savedAt = openingFrames;
            auto image = p.GetRenderer().ReadPixels();
            ASSERT_TRUE(image) << image.error();
            Save(*image, "opening");
            screen = std::move(*image);
          }
        }
        if (savedAt > 0 && openingFrames == savedAt + 2) {
          auto at = WindowPoint(parts.*target);
          Push(SDL_MOUSEMOTION, at);
          Push(SDL_MOUSEBUTTONDOWN, at);
          Push(SDL_MOUSEBUTTONUP, at);
        }
      };
      return hooks;
    });
    program->RegisterScene("Viewer", [this](Program& p, engine::Scene&, engine::Scene&) {
      viewerBuilt = true;
      pendingAtViewer = p.Http().PendingCount();
      p.RequestQuit();
      return SceneHooks{};
    });
    return program->Run(kOpeningSceneName);
  }

  strata::testing::TempDir temp;
  test::LoopbackServer server;
  std::unique_ptr<Program> program;
  OpeningScene parts;
  int openingFrames = 0;
  int savedAt = 0;
  bool tipShown = false;
  bool viewerBuilt = false;
  bool replyHandled = false;
  size_t pendingAtViewer = 99;
  render::Image screen;
};

TEST_F(OpeningProgramTest, AgreeingSwitchesToViewerAndEndsTheOpeningScenesRequests) {
  EXPECT_EQ(RunAndClick(&OpeningScene::agreeButton), 0);
  EXPECT_TRUE(tipShown);
  EXPECT_TRUE(viewerBuilt);
  EXPECT_EQ(pendingAtViewer, 0u);
  EXPECT_FALSE(replyHandled);
  EXPECT_EQ(program->Prefs().GetString("agreeToTerms"), "true");
  // The screen shows the opening background and a lit button where the pointer was.
  ASSERT_GT(screen.width, 0);
  const uint8_t* corner = &screen.rgba[0];
  EXPECT_NEAR(corner[0], std::lround(kOpeningBackground.r * 255), 2);
  EXPECT_NEAR(corner[2], std::lround(kOpeningBackground.b * 255), 2);
}

TEST_F(OpeningProgramTest, QuitEndsTheProgramOnTheOpeningScreen) {
  EXPECT_EQ(RunAndClick(&OpeningScene::quitButton), 0);
  EXPECT_FALSE(viewerBuilt);
  // Clicked in the events of the frame after the push; that frame is the last.
  EXPECT_EQ(openingFrames, savedAt + 3);
  EXPECT_FALSE(program->Prefs().HasKey("agreeToTerms"));
}

}  // namespace
}  // namespace strata::app

namespace strata::app {
namespace {

// A returning user with a kept token and a deployed login: the login at start is admitted and
// the program goes on to "Viewer" without a click, storing the renewed token.
TEST_F(OpeningProgramTest, AnAdmittedTokenLoginAtStartSwitchesToViewer) {
  setenv("STRATA_AUTHORIZATION_ENDPOINT", server.Url("/oauth2/authorize").c_str(), 1);
  setenv("STRATA_WEB_SERVICE", server.Url("/api.php").c_str(), 1);
  setenv("STRATA_CLIENT_ID", "1", 1);
  setenv("STRATA_REDIRECT_URI", "https://web.example/discord_callback.php", 1);
  os::FileCredentialStore file(temp.path() / "data" / "credentials.json");
  ASSERT_TRUE(file.Set("discord_accesstoken", "kept"));
  EXPECT_EQ(RunAndClick(nullptr), 0);
  EXPECT_TRUE(viewerBuilt);
  EXPECT_FALSE(program->Prefs().HasKey("agreeToTerms"));
  auto stored = file.Get("discord_accesstoken");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, "renewed");
}

}  // namespace
}  // namespace strata::app
