#include "opening/login_settings.h"

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "engine/files.h"
#include "opening/login_addresses.h"
#include "os/url_opener.h"

namespace strata::opening {

namespace fs = std::filesystem;

namespace {

enum class Kind {
  Endpoint,  // an address of the login: https, plain http only on this machine
  Page,      // a page the browser shows: http or https
  Text,      // form-encoded wherever it is sent
};

struct Entry {
  const char* key;
  const char* env;
  std::string LoginSettings::*member;
  Kind kind;
};

constexpr Entry kEntries[] = {
    {"authorization_endpoint", "STRATA_AUTHORIZATION_ENDPOINT", &LoginSettings::authorizationEndpoint, Kind::Endpoint},
    {"web_service", "STRATA_WEB_SERVICE", &LoginSettings::webService, Kind::Endpoint},
    {"client_id", "STRATA_CLIENT_ID", &LoginSettings::clientId, Kind::Text},
    {"redirect_uri", "STRATA_REDIRECT_URI", &LoginSettings::redirectUri, Kind::Endpoint},
    {"privacy_policy_url", "STRATA_PRIVACY_POLICY_URL", &LoginSettings::privacyPolicyUrl, Kind::Page},
    {"terms_of_use_url", "STRATA_TERMS_OF_USE_URL", &LoginSettings::termsOfUseUrl, Kind::Page},
};

base::Status Validate(Kind kind, const std::string& value) {
  switch (kind) {
    case Kind::Endpoint: return ValidateLoginEndpoint(value);
    case Kind::Page: return os::ValidateWebUrl(value);
    case Kind::Text: break;
  }
  return base::Ok{};
}

nlohmann::json ReadFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return nlohmann::json::object();
  auto text = engine::ReadTextFile(file, kMaxDeploymentFileBytes);
  if (!text) {
    base::LogWarning("Deployment settings ignored (unreadable or too large): " + file.string());
    return nlohmann::json::object();
  }
  auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) {
    base::LogWarning("Deployment settings ignored (not a JSON object): " + file.string());
    return nlohmann::json::object();
  }
  return json;
}

}  // namespace

bool LoginSettings::LoginConfigured() const {
  return !authorizationEndpoint.empty() && !webService.empty() && !clientId.empty() && !redirectUri.empty();
}

std::string ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

LoginSettings LoadLoginSettings(const fs::path& file, const EnvLookup& env) {
  auto json = ReadFile(file);
  LoginSettings settings;
  for (const auto& e : kEntries) {
    std::string value;
    if (auto it = json.find(e.key); it != json.end()) {
      if (it->is_string())
        value = it->get<std::string>();
      else
        base::LogWarning(std::string("Deployment setting ignored (not a text): ") + e.key);
    }
    if (auto over = env(e.env); !over.empty()) value = over;
    if (value.empty()) continue;
    auto valid = Validate(e.kind, value);
    if (!valid) {
      base::LogWarning(std::string("Deployment setting ignored: ") + e.key + ": " + valid.error());
      continue;
    }
    settings.*(e.member) = value;
  }
  return settings;
}

}  // namespace strata::opening
