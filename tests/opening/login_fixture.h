// The opening scene's backends for headless tests: a loopback web service that answers the
// login's two actions as each test scripts, the HTTP client, an in-memory credential store, a
// browser opener that only records, a scene loader that records, and recording analytics.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scene_loader.h"
#include "fixtures/scene_fixture.h"
#include "net/http_client.h"
#include "opening/discord_login.h"
#include "os/analytics.h"
#include "os/credential_store.h"
#include "os/url_opener.h"
#include "support/loopback_server.h"

namespace strata::opening {

// What the web service answers to one request.
struct ServiceReply {
  int status = 200;
  std::string body;
  bool hold = false;  // answer only once the test calls ReleaseHeld() (or the server stops)
};

// One request as the web service saw it: its decoded query parameters, every value of each.
struct SeenRequest {
  std::multimap<std::string, std::string> params;
  std::string Param(const std::string& key) const {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  }
};

class LoginFixture : public testing::SceneFixture {
 protected:
  LoginFixture() {
    server.Server().Get("/api.php", [this](const httplib::Request& req, httplib::Response& res) {
      SeenRequest seen;
      for (const auto& [k, v] : req.params) seen.params.emplace(k, v);
      ServiceReply reply;
      {
        std::lock_guard lock(mutex);
        seenRequests.push_back(seen);
        reply = answer ? answer(seen) : ServiceReply{};
      }
      while (reply.hold && !released.load())
        if (!server.SleepUnlessStopping(std::chrono::milliseconds(5))) return;
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    EXPECT_TRUE(server.Start());
    ProvideBackends();
  }

  // A fresh opening scene with every backend of the fixture.
  void NewScene() {
    scene = std::make_unique<engine::Scene>("Opening", Services());
    ProvideBackends();
  }
  void ProvideBackends() {
    auto& b = scene->Backends();
    b.Provide<net::HttpClient>(&http);
    b.Provide<os::CredentialStore>(&store);
    b.Provide<os::UrlOpener>(&opener);
    b.Provide<engine::SceneLoader>(&loader);
    b.Provide<os::Analytics>(&analytics);
  }

  // A login component with every deployment value pointing at the loopback service.
  DiscordLogin* AddLogin(bool configured = true) {
    auto* login = scene->CreateObject("DiscordLogin")->AddComponent<DiscordLogin>();
    if (configured) {
      login->authorizationEndpoint = server.Url("/oauth2/authorize");
      login->webService = server.Url("/api.php");
      login->clientId = "client 1&x";
      login->redirectUri = "https://web.example/discord_callback.php";
    }
    return login;
  }

  void SetAnswer(std::function<ServiceReply(const SeenRequest&)> f) {
    std::lock_guard lock(mutex);
    answer = std::move(f);
  }
  std::vector<SeenRequest> Seen() {
    std::lock_guard lock(mutex);
    return seenRequests;
  }
  void ReleaseHeld() { released = true; }

  std::string StoredToken() {
    auto got = store.Get(DiscordLogin::kTokenKey);
    return got && *got ? **got : std::string();
  }

  // One frame of `dt` seconds, with the transfers moved on first, as the program does.
  void Frame(double dt) {
    http.Poll();
    StepSeconds(dt);
  }
  // Waits (real time, bounded) until no more than `leftPending` requests are pending, then runs a
  // frame at the same time, in which the routines waiting for the answered ones resume.
  void Settle(std::size_t leftPending = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (http.PendingCount() > leftPending && std::chrono::steady_clock::now() < end) {
      http.WaitForActivity(std::chrono::milliseconds(5));
      http.Poll();
    }
    Frame(0);
  }
  // Frames of one second up to `until` seconds, every reply handled in the frame after its
  // request; returns the frame times at which a poll went out.
  std::vector<double> RunPollsUntil(double until, bool settle = true) {
    std::vector<double> pollTimes;
    while (Now() < until - 0.5) {
      int before = log.Count(base::LogLevel::Info, "Checking For Access Token!");
      Frame(1);
      if (log.Count(base::LogLevel::Info, "Checking For Access Token!") > before) pollTimes.push_back(Now());
      if (settle) Settle();
    }
    return pollTimes;
  }

  // Declared before the service, so they outlive its handlers.
  std::mutex mutex;
  std::function<ServiceReply(const SeenRequest&)> answer;
  std::vector<SeenRequest> seenRequests;
  std::atomic<bool> released{false};
  test::LoopbackServer server;
  // Goes before the service, closing its kept-alive connections first.
  net::HttpClient http;
  os::MemoryCredentialStore store;
  std::vector<std::string> openedUrls;
  os::UrlOpener opener{[this](const std::vector<std::string>& argv) {
    openedUrls.push_back(argv.back());
    return base::Status(base::Ok{});
  }};
  engine::RecordingSceneLoader loader;
  os::RecordingAnalytics analytics;
};

}  // namespace strata::opening
