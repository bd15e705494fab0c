// The reply of the program's web service to both login actions, read field by field with exact
// key names; other keys are ignored. Serves DiscordLogin.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace strata::opening {

struct DiscordUser {
  std::string id;             // the user's identifier at the outside service; empty: no login
  std::string access_token;   // a secret: never logged
  std::string beta_approved;  // "0": not admitted; anything else admits
  std::string status;         // not interpreted
};

// Fails for an empty body and for anything but one JSON object. A key that is missing reads as
// empty; a string value is taken as it is, a whole number as its decimal text, any other value
// as empty.
base::Result<DiscordUser> ParseDiscordUser(std::string_view body);

}  // namespace strata::opening
