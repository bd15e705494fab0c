// Opens a web address in the user's browser, or a folder in the file manager, through
// xdg-open. Serves the link buttons, the login (browser sign-in) and the screen recorder.
//
// Nothing goes through a shell: the address is one argv entry of posix_spawnp. Only strict
// http/https addresses and existing folders are passed on; anything else is refused with an
// error and a warning that never repeats the rejected text.
// Thread: main thread. Open returns as soon as the helper is started; the child is reaped on
// a background thread so no zombie is left.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace strata::os {

// Starts argv[0] (looked up on PATH) with the given arguments, without a shell and without
// waiting for it. Tests inject one that records argv.
using Spawner = std::function<base::Status(const std::vector<std::string>& argv)>;

// The real spawner: posix_spawnp with stdin from /dev/null; the child is reaped in the
// background.
base::Status SpawnDetached(const std::vector<std::string>& argv);

// Checks that `url` is an absolute http or https address: scheme, "://", a host (name, IPv4 or
// bracketed IPv6) with an optional port, then only RFC 3986 characters with well-formed
// percent escapes. No spaces, control or non-ASCII bytes, no user info ("@" before the
// host: it hides the real host from the reader). The error says why, never echoing the input.
base::Status ValidateWebUrl(std::string_view url);

class UrlOpener {
 public:
  explicit UrlOpener(Spawner spawner = SpawnDetached);

  // Opens an http or https address in the system's browser.
  base::Status Open(const std::string& url);
  // Opens an existing folder in the file manager; the path is made absolute so it can never
  // be read as an option.
  base::Status OpenFolder(const std::filesystem::path& folder);

  static constexpr std::size_t kMaxUrlLength = 8192;

 private:
  Spawner spawner_;
};

}  // namespace strata::os
