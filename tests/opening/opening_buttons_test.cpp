// The opening buttons: the start steps with a stored agreement or none, and the click table of
// the three roles.
#include <gtest/gtest.h>

#include "engine/button.h"
#include "login_fixture.h"
#include "opening/opening_buttons.h"

namespace strata::opening {
namespace {

// Builds scenes with buttons, runs the first frame so that their start steps happen, then clicks
// and compares what the recording loader, analytics, preferences and browser opener received. Two
// flags choose the role: exit wins over agree, and with neither set the button drives the linked
// login. The recorders and stores belong to the fixture and outlive a scene, so the table loops
// reset them for each case, while the agreement test relies on the preferences surviving.
class OpeningButtonsTest : public LoginFixture {
 protected:
  // The flags and the login are set after the component is added, so call this before the first
  // frame, when the start steps run. The login may be null for the quit and agree roles.
  OpeningButtons* AddButton(const char* name, bool exitApp, bool agree, DiscordLogin* login) {
    auto* obj = scene->CreateObject(name);
    obj->AddComponent<engine::Button>();
    auto* b = obj->AddComponent<OpeningButtons>();
    b->_exitApp = exitApp;
    b->_privacyPolicyAgree = agree;
    b->_discordLogin = login;
    return b;
  }
  void Click(OpeningButtons* b) { b->Object().GetComponent<engine::Button>()->Click(); }
};

TEST_F(OpeningButtonsTest, OnlyTheExactStoredTextTrueSkipsTheOpeningScreen) {
  struct Case {
    const char* stored;  // nullptr: no key
    bool skips;
  } cases[] = {{nullptr, false}, {"true", true}, {"True", false}, {" true", false},
               {"true ", false}, {"1", false},   {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    scene = std::make_unique<engine::Scene>("Opening", Services());
    scene->Backends().Provide<engine::SceneLoader>(&loader);
    scene->Backends().Provide<os::Analytics>(&analytics);
    // Resets the count of initialize calls, which would otherwise add up over the cases. Assigning
    // keeps the object's address, so the pointer already given to the scene stays valid.
    analytics = os::RecordingAnalytics{};
    loader.loads.clear();
    prefs.DeleteKey(OpeningButtons::kAgreeKey);
    // An absent key and a stored empty text are separate cases, and neither skips.
    if (c.stored) prefs.SetString(OpeningButtons::kAgreeKey, c.stored);
    auto* login = AddLogin();
    AddButton("Quit", true, false, nullptr);
    AddButton("Agree", false, true, nullptr);
    AddButton("Login", false, false, login);
    FirstFrame();
    // Every button makes the test at its start, all in the same frame.
    EXPECT_EQ(analytics.initializeCalls(), 3);
    EXPECT_EQ(analytics.collecting(), c.skips);
    // Each of the three buttons asks for the switch itself, so a skip records Viewer three times.
    EXPECT_EQ(loader.loads, c.skips ? std::vector<std::string>(3, "Viewer") : std::vector<std::string>{});
  }
}

TEST_F(OpeningButtonsTest, ClickTable) {
  struct Case {
    const char* name;
    bool exitApp, agree;
    const char* storedToken;  // nullptr: none
    int quits;
    bool switches, agreed, collecting;
    size_t browserOpened;
  } cases[] = {
      {"quit", true, false, nullptr, 1, false, false, false, 0},
      {"both roles quit", true, true, nullptr, 1, false, false, false, 0},
      {"agree", false, true, nullptr, 0, true, true, true, 0},
      {"login without a token opens the browser", false, false, nullptr, 0, false, false, false, 1},
      {"login with a token does not", false, false, "tok", 0, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewScene();
    analytics = os::RecordingAnalytics{};
    loader = engine::RecordingSceneLoader{};
    openedUrls.clear();
    prefs.DeleteKey(OpeningButtons::kAgreeKey);
    // The token has to be gone before the first frame, or the login's own start would send it.
    ASSERT_TRUE(store.Delete(DiscordLogin::kTokenKey));
    auto* login = AddLogin();
    auto* button = AddButton("Button", c.exitApp, c.agree, login);
    FirstFrame();
    // Stored only after the first frame, so the click is what finds and uses it.
    if (c.storedToken) {
      ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, c.storedToken));
    }
    Click(button);
    EXPECT_EQ(loader.quits, c.quits);
    EXPECT_EQ(loader.loads, c.switches ? std::vector<std::string>{"Viewer"} : std::vector<std::string>{});
    EXPECT_EQ(prefs.GetString(OpeningButtons::kAgreeKey), c.agreed ? "true" : "");
    EXPECT_EQ(analytics.collecting(), c.collecting);
    EXPECT_EQ(openedUrls.size(), c.browserOpened);
    // The click copies the stored token into the login; without one the field stays empty.
    EXPECT_EQ(login->access_token, c.storedToken ? c.storedToken : "");
    // The click with a token sends a request. The checks above run before its reply is handled,
    // and waiting here keeps it from running on into the next case.
    Settle();
  }
}

// The agreement is stored although the click also asks for the switch, and the next start goes
// straight on.
TEST_F(OpeningButtonsTest, AgreementStoredInTheSwitchingClickSkipsTheNextStart) {
  auto* agree = AddButton("Agree", false, true, nullptr);
  FirstFrame();
  EXPECT_TRUE(loader.loads.empty());
  Click(agree);
  EXPECT_EQ(loader.loads, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(prefs.GetString(OpeningButtons::kAgreeKey), "true");

  // The new scene shares the fixture's preferences, where the agreement now lies. The loads are
  // not cleared, so the second Viewer comes from the start step alone, with no click.
  scene = std::make_unique<engine::Scene>("Opening", Services());
  scene->Backends().Provide<engine::SceneLoader>(&loader);
  AddButton("Agree", false, true, nullptr);
  FirstFrame();
  EXPECT_EQ(loader.loads, (std::vector<std::string>{"Viewer", "Viewer"}));
}

TEST_F(OpeningButtonsTest, UnconfiguredLoginButtonOnlyLogsOnce) {
  auto* login = AddLogin(/*configured=*/false);
  auto* button = AddButton("Login", false, false, login);
  FirstFrame();
  Click(button);
  Click(button);
  EXPECT_EQ(log.Count(base::LogLevel::Info, "Login is not configured"), 1);
  EXPECT_TRUE(openedUrls.empty());
  EXPECT_TRUE(loader.loads.empty());
  // Starting a browser login stores a fresh state, so an empty key shows that neither click got
  // that far.
  EXPECT_EQ(prefs.GetString(DiscordLogin::kStateKey), "");
}

}  // namespace
}  // namespace strata::opening
