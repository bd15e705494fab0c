// The login against a loopback web service on the manual clock: the browser login's address and
// poll timeline, the reply table for both actions, the token login at start, and the rule that a
// reply arriving after the login, or after the scene has gone, changes nothing.
#include <gtest/gtest.h>

#include <regex>

#include "login_fixture.h"

namespace strata::opening {
namespace {

using base::LogLevel;

const char* kEmptyReply = R"({"id":"","access_token":"","beta_approved":"","status":"pending"})";

class DiscordLoginTest : public LoginFixture {};

TEST_F(DiscordLoginTest, BrowserLoginOpensTheAuthorizationPageWithAFreshSecureState) {
  auto* login = AddLogin();
  FirstFrame();
  login->StartDiscordOAuth();
  const std::string first = login->state;
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first;
  EXPECT_EQ(prefs.GetString(DiscordLogin::kStateKey), first);
  ASSERT_EQ(openedUrls.size(), 1u);
  EXPECT_EQ(openedUrls[0], server.Url("/oauth2/authorize") +
                               "?client_id=client+1%26x&redirect_uri=https%3A%2F%2Fweb.example%2Fdiscord_callback.php"
                               "&response_type=code&scope=email+identify&state=" + first);
  // A second login while one is pending makes a new state that every poll then sends.
  login->StartDiscordOAuth();
  EXPECT_NE(login->state, first);
  EXPECT_EQ(prefs.GetString(DiscordLogin::kStateKey), login->state);
  EXPECT_EQ(openedUrls.size(), 2u);
}

// Polls at 10, 20 and 30 s find nothing, then the poll at 30 s logs the user in (not admitted):
// the loop still sends the one poll at 40 s, whose empty reply neither clears the stored token
// nor does anything else, and then ends.
TEST_F(DiscordLoginTest, PollsEveryTenSecondsAndOnceMoreAfterTheLogin) {
  int polls = 0;
  SetAnswer([&polls](const SeenRequest&) {
    ++polls;
    if (polls == 3) return ServiceReply{200, R"({"id":"42","access_token":"tok","beta_approved":"0"})"};
    return ServiceReply{200, kEmptyReply};
  });
  auto* login = AddLogin();
  FirstFrame();
  login->StartDiscordOAuth();
  auto pollTimes = RunPollsUntil(70);
  EXPECT_EQ(pollTimes, (std::vector<double>{10, 20, 30, 40}));
  EXPECT_TRUE(login->isLoggedIn);
  ASSERT_TRUE(login->userInfo);
  EXPECT_EQ(login->userInfo->id, "42");
  EXPECT_EQ(StoredToken(), "tok");
  EXPECT_TRUE(loader.loads.empty());
  EXPECT_EQ(scene->Routines().CountFor(login), 0u);
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& s : seen) {
    EXPECT_EQ(s.Param("action"), "accesstoken");
    EXPECT_EQ(s.Param("state"), login->state);
  }
  EXPECT_EQ(log.Count(LogLevel::Info, "Discord ID: "), 3);
}

// The beat does not wait for replies: with the service holding every reply, polls still go out
// at 10, 20 and 30 s; ending the scene ends the loop and cancels the outstanding requests.
TEST_F(DiscordLoginTest, PollsKeepTheirBeatWithoutRepliesAndEndWithTheScene) {
  SetAnswer([](const SeenRequest&) { return ServiceReply{200, kEmptyReply, /*hold=*/true}; });
  auto* login = AddLogin();
  FirstFrame();
  login->StartDiscordOAuth();
  EXPECT_EQ(RunPollsUntil(35, /*settle=*/false), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(http.PendingCount(), 3u);
  scene.reset();
  EXPECT_EQ(http.PendingCount(), 0u);
  ReleaseHeld();
  http.WaitForActivity(std::chrono::milliseconds(20));
  http.Poll();
  EXPECT_EQ(log.Count(LogLevel::Info, "Discord ID: "), 0);
  EXPECT_EQ(StoredToken(), "");
}

TEST_F(DiscordLoginTest, NoPollWhenAlreadyLoggedIn) {
  auto* login = AddLogin();
  login->isLoggedIn = true;
  FirstFrame();
  login->StartDiscordOAuth();
  EXPECT_EQ(openedUrls.size(), 1u);
  EXPECT_TRUE(RunPollsUntil(30).empty());
  EXPECT_EQ(scene->Routines().CountFor(login), 0u);
}

// Both actions share the reply table; the token login sends the stored token, encoded.
TEST_F(DiscordLoginTest, ReplyTable) {
  struct Case {
    const char* name;
    ServiceReply reply;
    std::string token;  // stored afterwards
    bool loggedIn;
    bool switches;
    const char* logFragment;  // an expected line (info, or error for unreadable bodies)
  } cases[] = {
      {"http error", {500, "oops"}, "old", false, false, "500"},
      {"not json", {200, "<html>"}, "old", false, false, "Could not read the login reply"},
      {"empty body", {200, ""}, "old", false, false, "Could not read the login reply"},
      {"not an object", {200, R"(["42","tok"])"}, "old", false, false, "Could not read the login reply"},
      {"no login yet", {200, kEmptyReply}, "", false, false, "Discord ID: "},
      {"id without token", {200, R"({"id":"42","access_token":""})"}, "", false, false, "Discord ID: 42"},
      {"token without id", {200, R"({"id":"","access_token":"new"})"}, "new", false, false, "Discord ID: "},
      {"not admitted", {200, R"({"id":"42","access_token":"new","beta_approved":"0"})"}, "new", true, false,
       "Discord ID: 42"},
      {"not admitted, as a number", {200, R"({"id":"42","access_token":"new","beta_approved":0})"}, "new", true,
       false, "Discord ID: 42"},
      {"admitted", {200, R"({"id":"42","access_token":"new","beta_approved":"1"})"}, "new", true, true,
       "Discord ID: 42"},
      {"empty approval admits", {200, R"({"id":"42","access_token":"new","beta_approved":""})"}, "new", true, true,
       "Discord ID: 42"},
      {"absent approval admits", {200, R"({"id":"42","access_token":"new","status":"ok","x":1})"}, "new", true,
       true, "Discord ID: 42"},
  };
  const std::string oldToken = "old";
  for (const auto& c : cases) {
    for (bool poll : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (poll ? " (poll)" : " (token login)"));
      NewScene();
      loader.loads.clear();
      log.Clear();
      ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, oldToken));
      SetAnswer([reply = c.reply](const SeenRequest&) { return reply; });
      auto* login = AddLogin();
      if (poll) {
        // No token at start, so the only request is the poll.
        ASSERT_TRUE(store.Delete(DiscordLogin::kTokenKey));
        FirstFrame();
        login->StartDiscordOAuth();
        if (c.token == oldToken) {
          ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, oldToken));
        }
        RunPollsUntil(Now() + 11);
      } else {
        FirstFrame();  // the start tries the stored token by itself
        Settle();
      }
      EXPECT_EQ(StoredToken(), c.token);
      EXPECT_EQ(login->isLoggedIn, c.loggedIn);
      EXPECT_EQ(loader.loads, c.switches ? std::vector<std::string>{"Viewer"} : std::vector<std::string>{});
      EXPECT_TRUE(log.Contains(LogLevel::Info, c.logFragment) || log.Contains(LogLevel::Error, c.logFragment));
      for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("new"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("old"), std::string::npos) << line.text;
      }
    }
  }
}

TEST_F(DiscordLoginTest, TokenLoginSendsTheTokenEncodedAndOnlyWhenOneIsStored) {
  const std::string token = "a+b&action=accesstoken&state=x =%";
  ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, token));
  SetAnswer([](const SeenRequest&) { return ServiceReply{200, kEmptyReply}; });
  auto* login = AddLogin();
  FirstFrame();
  EXPECT_EQ(login->access_token, token);
  Settle();
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params.size(), 2u);
  EXPECT_EQ(seen[0].Param("action"), "login");
  EXPECT_EQ(seen[0].Param("access_token"), token);
  EXPECT_EQ(StoredToken(), "");  // the empty reply cleared it

  // With no token stored, a fresh scene sends nothing at start.
  NewScene();
  AddLogin();
  FirstFrame();
  Settle();
  EXPECT_EQ(Seen().size(), 1u);
}

// A token login that was outstanding when a poll logged the user in answers late with another
// user: no second switch, and the token of the login stays.
TEST_F(DiscordLoginTest, ALateReplyChangesNothingAfterTheLogin) {
  SetAnswer([](const SeenRequest& s) {
    if (s.Param("action") == "login")
      return ServiceReply{200, R"({"id":"9","access_token":"late","beta_approved":"1"})", /*hold=*/true};
    return ServiceReply{200, R"({"id":"42","access_token":"tok","beta_approved":"1"})"};
  });
  auto* login = AddLogin();
  FirstFrame();
  login->StartApiLogin("stale");
  login->StartDiscordOAuth();
  RunPollsUntil(11, /*settle=*/false);
  // Only the held login is left pending once the poll's reply is in.
  Settle(/*leftPending=*/1);
  EXPECT_EQ(loader.loads, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(StoredToken(), "tok");
  ReleaseHeld();
  Settle();
  RunPollsUntil(30);
  EXPECT_EQ(loader.loads, std::vector<std::string>{"Viewer"});
  EXPECT_EQ(StoredToken(), "tok");
  EXPECT_EQ(login->userInfo->id, "42");
}

TEST_F(DiscordLoginTest, WithoutConfigurationNothingIsSentAndItSaysSoOnce) {
  ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, "tok"));
  auto* login = AddLogin(/*configured=*/false);
  FirstFrame();
  login->StartDiscordOAuth();
  login->StartApiLogin("tok");
  RunPollsUntil(20);
  EXPECT_EQ(log.Count(LogLevel::Info, "Login is not configured"), 1);
  EXPECT_TRUE(openedUrls.empty());
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(StoredToken(), "tok");
}

// Late replies are those of requests sent before the login; a token login the user starts after
// a login that was not admitted is answered as usual, and admits once the service does.
TEST_F(DiscordLoginTest, ATokenLoginAfterANotAdmittedLoginIsStillHandled) {
  std::atomic<int> logins{0};
  SetAnswer([&logins](const SeenRequest&) {
    const bool admitted = ++logins > 1;
    return ServiceReply{200, std::string(R"({"id":"42","access_token":"tok","beta_approved":")") +
                                 (admitted ? "1" : "0") + "\"}"};
  });
  ASSERT_TRUE(store.Set(DiscordLogin::kTokenKey, "tok"));
  auto* login = AddLogin();
  FirstFrame();
  Settle();
  EXPECT_TRUE(login->isLoggedIn);
  EXPECT_TRUE(loader.loads.empty());
  login->StartApiLogin(StoredToken());
  Settle();
  EXPECT_EQ(loader.loads, std::vector<std::string>{"Viewer"});
}

}  // namespace
}  // namespace strata::opening
