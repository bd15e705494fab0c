#include "opening/discord_user.h"

#include <nlohmann/json.hpp>

namespace strata::opening {

namespace {

std::string Field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A service that sends "beta_approved": 0 as a number still means "not admitted".
  if (it->is_number_integer()) return it->dump();
  return {};
}

}  // namespace

base::Result<DiscordUser> ParseDiscordUser(std::string_view body) {
  if (body.empty()) return base::Fail("empty reply");
  auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return base::Fail("the reply is not JSON");
  if (!json.is_object()) return base::Fail("the reply is not a JSON object");
  DiscordUser user;
  user.id = Field(json, "id");
  user.access_token = Field(json, "access_token");
  user.beta_approved = Field(json, "beta_approved");
  user.status = Field(json, "status");
  return user;
}

}  // namespace strata::opening
