/*
 * Builds a time-stamped name beside the file, looks for a free variant of it and renames the file
 * to that, reporting failure through Result.
 */
#include "base/move_aside.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace strata::base {

Result<std::filesystem::path> MoveAside(const std::filesystem::path& file, std::string_view why) {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = fmt::format("{}.{}-{}", file.string(), why, stamp);
  // Tries the bare name first, then "-2" up to "-99".
  for (int n = 1; n < 100; ++n) {
    std::filesystem::path aside = n == 1 ? base : fmt::format("{}-{}", base, n);
    std::error_code ec;
    // symlink_status looks at the name itself, so a dangling link counts as taken; rename would
    // replace it.
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
      return Fail(fmt::format("cannot move {} aside: {}", file.string(), std::strerror(errno)));
    }
    return aside;
  }
  return Fail("cannot move " + file.string() + " aside: too many earlier copies");
}

}  // namespace strata::base
