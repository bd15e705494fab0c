#include "opening/login_addresses.h"

#include "os/url_opener.h"

namespace strata::opening {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i]) return false;
  return true;
}

// The host of an http(s) address, port removed, in lower case; empty when there is none.
std::string HostOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  std::string out(host);
  for (char& c : out) c = Lower(c);
  return out;
}

}  // namespace

std::string FormEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                c == '-' || c == '.' || c == '_';
    if (keep) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

bool IsLoopbackAddress(std::string_view url) {
  auto host = HostOf(url);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

base::Status ValidateLoginEndpoint(std::string_view url) {
  auto valid = os::ValidateWebUrl(url);
  if (!valid) return valid;
  if (!StartsWithNoCase(url, "https://") && !IsLoopbackAddress(url))
    return base::Fail("only https addresses are used for the login (plain http only on this machine)");
  if (url.find_first_of("?#") != std::string_view::npos)
    return base::Fail("a login address must not carry a query or a fragment");
  return base::Ok{};
}

std::string AuthorizationAddress(std::string_view endpoint, std::string_view clientId,
                                 std::string_view redirectUri, std::string_view state) {
  std::string url(endpoint);
  url += "?client_id=" + FormEncode(clientId);
  url += "&redirect_uri=" + FormEncode(redirectUri);
  url += "&response_type=code&scope=email+identify&state=" + FormEncode(state);
  return url;
}

std::string PollAddress(std::string_view webService, std::string_view state) {
  return std::string(webService) + "?action=accesstoken&state=" + FormEncode(state);
}

std::string LoginAddress(std::string_view webService, std::string_view token) {
  return std::string(webService) + "?action=login&access_token=" + FormEncode(token);
}

}  // namespace strata::opening
