#include "opening/discord_login.h"

#include <memory>
#include <utility>

#include "base/log.h"
#include "engine/preferences.h"
#include "engine/scene_loader.h"
#include "net/get_with_cap.h"
#include "net/http_client.h"
#include "opening/login_addresses.h"
#include "os/credential_store.h"
#include "os/secure_random.h"
#include "os/url_opener.h"

namespace strata::opening {

bool DiscordLogin::LoginConfigured() const {
  return !clientId.empty() && !redirectUri.empty() && ValidateLoginEndpoint(authorizationEndpoint) &&
         ValidateLoginEndpoint(webService);
}

bool DiscordLogin::ReportIfNotConfigured() {
  if (LoginConfigured()) return false;
  if (!notConfiguredLogged_) {
    base::LogInfo("Login is not configured: no authorization endpoint, web service, client id or redirect address");
    notConfiguredLogged_ = true;
  }
  return true;
}

std::string DiscordLogin::StoredToken() {
  auto* store = GetScene().Backends().Find<os::CredentialStore>();
  if (!store) return {};
  auto got = store->Get(kTokenKey);
  if (!got) {
    base::LogWarning("Could not read the login token: " + got.error());
    return {};
  }
  return got->value_or(std::string());
}

void DiscordLogin::Start() {
  // A deployment without a login has nothing to try; the button says so when it is used.
  if (!LoginConfigured()) return;
  auto token = StoredToken();
  if (token.empty()) return;
  access_token = token;
  StartRoutine(VerifyAccessToken(access_token));
}

void DiscordLogin::StartDiscordOAuth() {
  if (ReportIfNotConfigured()) return;
  auto guid = os::NewGuid();
  if (!guid) {
    base::LogError("Cannot start the login: " + guid.error());
    return;
  }
  state = *guid;
  auto address = AuthorizationAddress(authorizationEndpoint, clientId, redirectUri, state);
  GetScene().GetPreferences().SetString(kStateKey, state);
  if (auto* opener = GetScene().Backends().Find<os::UrlOpener>()) {
    // Whether the browser came up cannot be known; the polling goes on regardless.
    auto opened = opener->Open(address);
    if (!opened) base::LogWarning("Could not open the browser for the login: " + opened.error());
  }
  StartRoutine(CheckForAccessToken());
}

void DiscordLogin::StartApiLogin(std::string atoken) {
  if (ReportIfNotConfigured()) return;
  access_token = std::move(atoken);
  StartRoutine(VerifyAccessToken(access_token));
}

engine::Routine DiscordLogin::CheckForAccessToken() {
  // Due times follow from the first one, so the polls keep a 10 s beat however long frames are.
  engine::Nanos due = GetScene().FrameTime();
  while (!isLoggedIn) {
    due += engine::Seconds(kPollSeconds);
    co_await engine::WaitUntilTime(due);
    StartRoutine(GetAccessToken(), "GetAccessToken");
  }
  co_await engine::NextFrame{};
}

engine::Routine DiscordLogin::GetAccessToken() {
  base::LogInfo("Checking For Access Token!");
  state = GetScene().GetPreferences().GetString(kStateKey, "");
  return Send(PollAddress(webService, state), Kind::Poll, "Cannot check for the access token");
}

engine::Routine DiscordLogin::VerifyAccessToken(std::string token) {
  return Send(LoginAddress(webService, token), Kind::TokenLogin, "Cannot log in with the stored token");
}

engine::Routine DiscordLogin::Send(std::string address, Kind kind, const char* purpose) {
  auto* client = GetScene().Backends().Find<net::HttpClient>();
  if (!client) {
    base::LogError(std::string(purpose) + ": no HTTP client");
    co_return;
  }
  const int loginsAtSend = logins_;
  // Held by this routine: when the scene ends, the routine and with it the transfer go.
  net::GetWithCap fetch(*client, std::move(address), kMaxReplyBytes);
  auto request = co_await fetch;
  HandleReply(*request, kind, loginsAtSend);
}

void DiscordLogin::HandleReply(const net::HttpRequest& request, Kind kind, int loginsAtSend) {
  // Once logged in, a poll has nothing left to find, and a reply to a request sent before that
  // login must neither switch again nor put its (possibly empty) token over the new one.
  if ((kind == Kind::Poll && isLoggedIn) || loginsAtSend != logins_) return;
  if (!request.Succeeded()) {
    base::LogInfo(request.ErrorText());
    return;
  }
  auto reply = ParseDiscordUser(request.Text());
  if (!reply) {
    base::LogError("Could not read the login reply: " + reply.error());
    return;
  }
  base::LogInfo("Discord ID: " + reply->id);
  // Stored before the tests, so a reply without a token clears the stored one.
  if (auto* store = GetScene().Backends().Find<os::CredentialStore>()) {
    auto stored = reply->access_token.empty() ? store->Delete(kTokenKey) : store->Set(kTokenKey, reply->access_token);
    if (!stored) base::LogWarning("Could not store the login token: " + stored.error());
  }
  if (reply->id.empty() || reply->access_token.empty()) return;
  const bool admitted = reply->beta_approved != "0";
  userInfo = std::move(*reply);
  isLoggedIn = true;
  ++logins_;
  if (!admitted || viewerRequested_) return;
  if (auto* loader = GetScene().Backends().Find<engine::SceneLoader>()) {
    viewerRequested_ = true;
    loader->LoadScene("Viewer");
  }
}

}  // namespace strata::opening
