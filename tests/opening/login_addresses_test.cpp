// The login's addresses: form encoding, the endpoint rule and the three addresses it builds.
#include <gtest/gtest.h>

#include "opening/login_addresses.h"

namespace strata::opening {
namespace {

// Checks string functions that need no service or fixture, comparing literal inputs with literal
// results. The encoder and the endpoint rule each run through a table of cases. The last test then
// hands the three address builders valid endpoints and awkward values, so its expected texts rest
// on the encoding pinned down by the first table.
TEST(FormEncodeTest, KeepsOnlyTheUnreservedFormCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"x&state=evil#frag", "x%26state%3Devil%23frag"},
      {"https://h.example/cb?x=1", "https%3A%2F%2Fh.example%2Fcb%3Fx%3D1"},
      {"~%", "%7E%25"},
      {"\xC3\xA9\n", "%C3%A9%0A"},
  };
  // Encoding goes byte by byte with uppercase hex digits: the two bytes C3 A9 become %C3%A9 and
  // the newline %0A. A space turns into +, so a literal + has to become %2B or both would decode
  // to a space.
  for (const auto& c : cases) EXPECT_EQ(FormEncode(c.in), c.out) << c.in;
}

TEST(LoginEndpointTest, HttpsEverywherePlainHttpOnlyOnLoopback) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://login.example/oauth2/authorize", true},
      {"HTTPS://login.example:8443/api.php", true},
      {"http://127.0.0.1:8080/api.php", true},
      {"http://localhost/api.php", true},
      {"http://[::1]:9/api.php", true},
      {"http://login.example/api.php", false},
      {"http://127.0.0.1.evil.example/api.php", false},
      {"http://localhost.evil.example/api.php", false},
      {"https://user@login.example/api.php", false},
      {"https://login.example/api.php?action=x", false},
      {"https://login.example/api.php#x", false},
      {"ftp://login.example/api.php", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  // The host counts as a whole: 127.0.0.1.evil.example begins like a loopback address and is still
  // refused over plain http. A query or fragment is refused even with https, because the builders
  // append their own ? and parameters to the endpoint.
  for (const auto& c : cases) EXPECT_EQ(bool(ValidateLoginEndpoint(c.url)), c.ok) << c.url;
}

// Each value is encoded, so none can add or change a parameter; how the web service decodes
// them is checked against the loopback service (discord_login_test).
TEST(LoginAddressTest, EveryValueIsEncoded) {
  // Raw, the & and = would start a second state parameter, the + would decode as a space and the %
  // would begin an escape.
  const std::string hostile = "x&state=forged+ =%";
  EXPECT_EQ(AuthorizationAddress("https://login.example/oauth2/authorize", "id 1&scope=all",
                                 "https://web.example/discord_callback.php?a=1", hostile),
            "https://login.example/oauth2/authorize?client_id=id+1%26scope%3Dall"
            "&redirect_uri=https%3A%2F%2Fweb.example%2Fdiscord_callback.php%3Fa%3D1"
            "&response_type=code&scope=email+identify&state=x%26state%3Dforged%2B+%3D%25");
  EXPECT_EQ(PollAddress("https://web.example/api.php", hostile),
            "https://web.example/api.php?action=accesstoken&state=x%26state%3Dforged%2B+%3D%25");
  EXPECT_EQ(LoginAddress("https://web.example/api.php", hostile),
            "https://web.example/api.php?action=login&access_token=x%26state%3Dforged%2B+%3D%25");
}

}  // namespace
}  // namespace strata::opening
