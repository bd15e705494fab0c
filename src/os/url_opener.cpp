// Address validation and the xdg-open launcher behind UrlOpener.
#include "os/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/log.h"

// Handed to posix_spawnp so that the child gets this process's environment, including the PATH and
// display settings.
extern char** environ;

namespace strata::os {

namespace {

constexpr const char* kOpener = "xdg-open";

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Characters allowed after the authority: unreserved, sub-delims, ":", "@", "/", "?", "#" and
// "%" (checked separately). Brackets are allowed only in the host.
bool IsPathChar(char c) {
  if (IsAlpha(c) || IsDigit(c)) return true;
  // strchr also finds the terminating NUL of its list, so '\0' has to be excluded by hand.
  return std::strchr("-._~!$&'()*+,;=:@/?#%", c) != nullptr && c != '\0';
}

// Takes the part between "//" and the first "/", "?" or "#", and checks the host and optional port
// by their characters only; no name is looked up.
base::Status ValidateHost(std::string_view authority) {
  if (authority.empty()) return base::Fail("address has no host");
  // In "name@host" the real host comes after the "@", so the text before it could pass for the
  // host.
  if (authority.find('@') != std::string_view::npos) {
    return base::Fail("address carries user info");
  }
  std::string_view host = authority;
  std::string_view port;
  if (host.front() == '[') {
    auto close = host.find(']');
    // A `close` of 1 means "[]", with nothing inside. For "[::1]" it is 4, and the loop checks the
    // three characters between the brackets.
    if (close == std::string_view::npos || close < 2) return base::Fail("malformed IPv6 host");
    for (char c : host.substr(1, close - 1)) {
      if (!IsHex(c) && c != ':' && c != '.') return base::Fail("malformed IPv6 host");
    }
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return base::Fail("malformed host");
      port = rest.substr(1);
      if (port.empty()) return base::Fail("empty port");
    }
  } else {
    // Splits at the first colon. A second one lands in the port and fails the digit check:
    // "a:80:90" gives port "80:90".
    auto colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return base::Fail("empty port");
    }
    if (host.empty()) return base::Fail("address has no host");
    if (host.size() > 253) return base::Fail("host name too long");
    for (char c : host) {
      if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.') {
        return base::Fail("host has a character not allowed in a host name");
      }
    }
    if (host.front() == '-' || host.front() == '.') return base::Fail("malformed host name");
  }
  if (!port.empty()) {
    // Five digits at most keep `value` at 99999 or less, so the sum below cannot overflow. "65536"
    // gets past this line and is refused by the range test.
    if (port.size() > 5) return base::Fail("port out of range");
    int value = 0;
    for (char c : port) {
      if (!IsDigit(c)) return base::Fail("port is not a number");
      value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 65535) return base::Fail("port out of range");
  }
  return base::Ok{};
}

}  // namespace

base::Status ValidateWebUrl(std::string_view url) {
  if (url.empty()) return base::Fail("empty address");
  if (url.size() > UrlOpener::kMaxUrlLength) return base::Fail("address too long");
  // Runs over the whole address, host included, so an international host name has to arrive in its
  // ASCII "xn--" form.
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7f) {
      return base::Fail("address has a space, control or non-ASCII character");
    }
  }
  std::size_t schemeEnd = 0;
  if (StartsWithNoCase(url, "https://")) {
    schemeEnd = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    schemeEnd = 7;
  } else {
    return base::Fail("only http and https addresses are opened");
  }
  std::string_view rest = url.substr(schemeEnd);
  std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  auto hostOk = ValidateHost(authority);
  if (!hostOk) return hostOk;
  if (authorityEnd == std::string_view::npos) return base::Ok{};

  std::string_view tail = rest.substr(authorityEnd);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (!IsPathChar(c)) return base::Fail("address has a character that must be escaped");
    if (c == '%') {
      // Both hex digits must lie inside the tail: "/%4" has size 3 and i + 2 is 3, so it is
      // refused, while "/%41" passes.
      if (i + 2 >= tail.size() || !IsHex(tail[i + 1]) || !IsHex(tail[i + 2])) {
        return base::Fail("address has a malformed percent escape");
      }
    }
  }
  return base::Ok{};
}

// Starts the program directly, without a shell, so characters such as "&" or "$" in an argument
// have no special meaning. Success means the program was started, not that it did its work.
base::Status SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return base::Fail("nothing to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings in `argv`, which outlive the spawn call. The null added
  // after them marks the end of the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper has no business reading our terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error code instead of setting errno, so `rc` is what goes to
  // strerror.
  if (rc != 0) return base::Fail(fmt::format("cannot start {}: {}", argv[0], std::strerror(rc)));

  // xdg-open may live as long as the browser it starts; wait for it off the main thread.
  std::thread([pid] {
    int status = 0;
    // Collecting the exit status keeps the finished child from staying behind as a zombie. The
    // thread copies `pid` because this function returns before the wait ends.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return base::Ok{};
}

UrlOpener::UrlOpener(Spawner spawner) : spawner_(std::move(spawner)) {}

// Nothing is started unless validation passes. The opener gets the full address, while the log
// gets only its redacted form or the reason for refusal.
base::Status UrlOpener::Open(const std::string& url) {
  auto valid = ValidateWebUrl(url);
  if (!valid) {
    base::LogWarning("Address not opened: " + valid.error());
    return valid;
  }
  // A validated address begins with "http", so the opener cannot mistake it for an option.
  auto started = spawner_({kOpener, url});
  if (!started) {
    base::LogWarning(fmt::format("Could not open {}: {}", base::RedactUrl(url), started.error()));
    return started;
  }
  base::LogInfo("Opening " + base::RedactUrl(url));
  return base::Ok{};
}

base::Status UrlOpener::OpenFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // With `ec` given, a path that cannot be examined yields false instead of an exception.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    base::LogWarning("Folder not opened: it does not exist or is not a folder");
    return base::Fail("not an existing folder");
  }
  auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) return base::Fail("cannot make the folder path absolute: " + ec.message());
  // An absolute path starts with "/", so a folder named "-x" is not read as an option. Normalising
  // tidies the text: "/data/./a" becomes "/data/a".
  auto started = spawner_({kOpener, absolute.lexically_normal().string()});
  if (!started) {
    base::LogWarning("Could not open the folder: " + started.error());
    return started;
  }
  base::LogInfo("Opening folder " + absolute.string());
  return base::Ok{};
}

}  // namespace strata::os
