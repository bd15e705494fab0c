// Deployment settings: the file in the configuration folder, environment overrides, and values
// refused by the address rules.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "base/log.h"
#include "fixtures/scene_fixture.h"
#include "opening/login_settings.h"

namespace strata::opening {
namespace {

// Each test writes a deployment file into a temporary folder, fills a map that stands for the
// environment, and loads both through LoadLoginSettings. It then compares the resulting settings
// and, for refused input, the captured log. The process environment is not consulted by the
// lookup, so variables set on the machine cannot change a result through it.
class LoginSettingsTest : public ::testing::Test {
 protected:
  LoginSettingsTest() { base::Log::Get().SetConsole(false); }
  // The temporary stream closes at the end of the statement, so the text is on disk before Load
  // reads it; an earlier file is overwritten.
  void Write(const std::string& text) { std::ofstream(file) << text; }
  LoginSettings Load() {
    // A name that is not in the map yields an empty string, which leaves the file's value in
    // force.
    return LoadLoginSettings(file, [this](const char* name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    });
  }
  testing::TempDir temp;
  // Initialised from temp, so it must stay declared after it.
  std::filesystem::path file = temp.path() / kDeploymentFileName;
  std::map<std::string, std::string> env;
  base::CaptureSink log;
};

TEST_F(LoginSettingsTest, FileValuesWithEnvironmentOverrides) {
  Write(R"({"authorization_endpoint":"https://login.example/oauth2/authorize",
            "web_service":"https://web.example/api.php", "client_id":"123",
            "redirect_uri":"https://web.example/discord_callback.php",
            "privacy_policy_url":"https://web.example/privacy", "terms_of_use_url":"https://web.example/terms"})");
  // Two of the six values are overridden: 456 replaces 123, and a plain http loopback address
  // replaces the https one. The other four must still come from the file.
  env["STRATA_CLIENT_ID"] = "456";
  env["STRATA_WEB_SERVICE"] = "http://127.0.0.1:8080/api.php";
  auto s = Load();
  EXPECT_TRUE(s.LoginConfigured());
  EXPECT_EQ(s.authorizationEndpoint, "https://login.example/oauth2/authorize");
  EXPECT_EQ(s.webService, "http://127.0.0.1:8080/api.php");
  EXPECT_EQ(s.clientId, "456");
  EXPECT_EQ(s.redirectUri, "https://web.example/discord_callback.php");
  EXPECT_EQ(s.privacyPolicyUrl, "https://web.example/privacy");
  EXPECT_EQ(s.termsOfUseUrl, "https://web.example/terms");
}

TEST_F(LoginSettingsTest, MissingDamagedOrUnsafeValuesLeaveTheLoginUnconfigured) {
  // The oversized text is the cap plus the 16 bytes of JSON around the digits. Both endpoint cases
  // supply all four login values, so the refused address is what leaves the login unconfigured. A
  // missing file is normal and gives no warning.
  struct Case {
    const char* name;
    std::optional<std::string> fileText;  // none: no file
    bool warns;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"larger than the cap", R"({"client_id":")" + std::string(kMaxDeploymentFileBytes, '1') + "\"}", true},
      {"not json", "{oops", true},
      {"not an object", "[1]", true},
      {"a number for a text", R"({"client_id":5})", true},
      {"plain http to a remote host",
       R"({"authorization_endpoint":"http://login.example/oauth2/authorize","web_service":"https://w.example/api.php",
           "client_id":"1","redirect_uri":"https://w.example/cb.php"})",
       true},
      {"an endpoint with a query",
       R"({"authorization_endpoint":"https://login.example/oauth2/authorize","web_service":"https://w.example/api.php?a=b",
           "client_id":"1","redirect_uri":"https://w.example/cb.php"})",
       true},
      {"a policy that is no web address", R"({"privacy_policy_url":"file:///etc/passwd"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case with no text would read the file of the case before it.
    std::filesystem::remove(file);
    log.Clear();
    if (c.fileText) Write(*c.fileText);
    auto s = Load();
    EXPECT_FALSE(s.LoginConfigured());
    EXPECT_EQ(s.privacyPolicyUrl, "");
    EXPECT_EQ(log.Texts(base::LogLevel::Warning).empty(), !c.warns);
    // A warning may report a refused address but must not quote it; only the policy case contains
    // this word.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("passwd"), std::string::npos);
  }
}

}  // namespace
}  // namespace strata::opening
