// The metronome's click files, made at build time into the program's data folder: a regular
// click and a higher, louder accent, which the metronome template links for the File click type.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace strata::tools {

base::Status WriteMetronomeClicks(const std::filesystem::path& regular, const std::filesystem::path& accent);

}  // namespace strata::tools
