// The addresses of the login: the outside service's authorization page and the two actions of
// the program's web service, with every value form-encoded so that a stored or received value
// cannot add or change query parameters; and the rule for which endpoints may be used at all.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace strata::opening {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+",
// every other byte "%XX" in upper case.
std::string FormEncode(std::string_view value);

// An endpoint of the login: an https address, or plain http only for a loopback host
// (127.0.0.1, localhost, [::1]); with a host, no user info, no query and no fragment, since the
// login appends its own query. The error never repeats the address.
base::Status ValidateLoginEndpoint(std::string_view url);

// Whether `url` names a loopback host (for the plain-http exception).
bool IsLoopbackAddress(std::string_view url);

// endpoint?client_id=…&redirect_uri=…&response_type=code&scope=email+identify&state=…
std::string AuthorizationAddress(std::string_view endpoint, std::string_view clientId,
                                 std::string_view redirectUri, std::string_view state);
// webService?action=accesstoken&state=…
std::string PollAddress(std::string_view webService, std::string_view state);
// webService?action=login&access_token=…
std::string LoginAddress(std::string_view webService, std::string_view token);

}  // namespace strata::opening
