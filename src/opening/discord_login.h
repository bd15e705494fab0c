// The login through the outside OAuth service and the program's own web service: the browser
// login (authorization page in the system browser, then a poll of the web service every 10 s by
// the request's state) and the token login with a token kept from an earlier login. A reply
// with an id and a token logs the user in and, unless it says the user is not admitted, switches
// to "Viewer". A component of the opening scene; main thread only.
//
// Backends from the scene's registry: net::HttpClient, os::CredentialStore (the token lives only
// there), os::UrlOpener, engine::SceneLoader. The token is never written to the log, nor is an
// address that carries it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/scene.h"
#include "opening/discord_user.h"

namespace strata::net {
class HttpRequest;
}

namespace strata::opening {

class DiscordLogin : public engine::Component {
  STRATA_COMPONENT(DiscordLogin)
 public:
  // Deployment values, set by the scene from the login settings.
  std::string clientId;
  std::string redirectUri;

  bool isLoggedIn = false;              // set once a reply carried an id and a token; never reset
  std::optional<DiscordUser> userInfo;  // the reply that logged the user in
  std::string state;                    // of the browser login; also the last one a poll sent
  std::string access_token;             // what the token login sends

  // Deployment values as well: the authorization page (https, path "/oauth2/authorize") and the
  // web service (https, path "/api.php").
  std::string authorizationEndpoint;
  std::string webService;

  static constexpr const char* kStateKey = "oauth_state";
  static constexpr const char* kTokenKey = "discord_accesstoken";
  static constexpr double kPollSeconds = 10;
  static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

  // Every deployment value is present and the endpoints are usable (https, or loopback http).
  bool LoginConfigured() const;

  // Begins the browser login. Without a configured login it logs so once and does nothing.
  void StartDiscordOAuth();
  // Begins the token login with `atoken`. Without a configured login it logs so once.
  void StartApiLogin(std::string atoken);

  // Tries a stored token by itself.
  void Start() override;

  // The token kept from an earlier login; empty when there is none or it cannot be read (logged).
  std::string StoredToken();

 private:
  enum class Kind { Poll, TokenLogin };
  engine::Routine CheckForAccessToken();
  engine::Routine GetAccessToken();
  engine::Routine VerifyAccessToken(std::string token);
  // Sends `address` to the web service and hands the reply to HandleReply; `purpose` starts the
  // error logged when there is no HTTP client.
  engine::Routine Send(std::string address, Kind kind, const char* purpose);
  // The reply table. `loginsAtSend` is the login count when the request went out: a reply to a
  // request older than the latest login changes nothing.
  void HandleReply(const net::HttpRequest& request, Kind kind, int loginsAtSend);
  bool ReportIfNotConfigured();

  int logins_ = 0;
  bool viewerRequested_ = false;
  bool notConfiguredLogged_ = false;
};

}  // namespace strata::opening
