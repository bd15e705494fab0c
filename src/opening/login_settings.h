// Deployment values of the opening screen: the login's endpoints and client identifier and the
// addresses of the privacy policy and the terms of use. Read from "deployment.json" in the
// configuration folder (beside the preferences), each value overridden by its environment
// variable. The app reads them once when it builds the opening scene.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace strata::opening {

struct LoginSettings {
  std::string authorizationEndpoint;  // "authorization_endpoint", STRATA_AUTHORIZATION_ENDPOINT
  std::string webService;             // "web_service", STRATA_WEB_SERVICE
  std::string clientId;               // "client_id", STRATA_CLIENT_ID
  std::string redirectUri;            // "redirect_uri", STRATA_REDIRECT_URI
  std::string privacyPolicyUrl;       // "privacy_policy_url", STRATA_PRIVACY_POLICY_URL
  std::string termsOfUseUrl;          // "terms_of_use_url", STRATA_TERMS_OF_USE_URL

  // Every value the login needs is present.
  bool LoginConfigured() const;
};

inline constexpr const char* kDeploymentFileName = "deployment.json";
inline constexpr std::size_t kMaxDeploymentFileBytes = 64 * 1024;

// Reads the environment; tests inject their own.
using EnvLookup = std::function<std::string(const char* name)>;
std::string ProcessEnv(const char* name);

// A missing file is no error (every value empty unless the environment gives it). A file that
// cannot be read or parsed, and values that are not text, are logged as warnings and ignored. A
// login endpoint or redirect address that is not https (plain http only for a loopback host), and
// a policy address that is not http(s), is logged without its text and left empty.
LoginSettings LoadLoginSettings(const std::filesystem::path& file, const EnvLookup& env = ProcessEnv);

}  // namespace strata::opening
