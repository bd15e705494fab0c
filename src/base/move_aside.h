// Keeps a file that cannot be read or trusted out of the way under a dated name, so that writing
// a fresh one in its place loses nothing the user may still want. Serves the preference store
// and the credential file. Any thread; touches only the named file's folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace strata::base {

// Renames `file` to "<file>.<why>-YYYYMMDD-HHMMSS" (local time; "-2", "-3"... when taken) and
// returns the new path. The file itself is never opened or followed.
Result<std::filesystem::path> MoveAside(const std::filesystem::path& file, std::string_view why);

}  // namespace strata::base
