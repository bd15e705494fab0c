// The program's background logo, drawn by our own code: a soft ring around three stacked bands
// on a transparent square. Written at build time beside the program (its data folder), where
// the main scene loads it. Deterministic; any thread, no shared state.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "tools/demo_media.h"

namespace strata::tools {

// The logo on a transparent square canvas of `size` pixels (at least 16).
demo::Canvas DrawLogo(int size = 512);
// Writes DrawLogo(size) as a PNG, creating the file's folder when missing.
base::Status WriteLogo(const std::filesystem::path& file, int size = 512);

}  // namespace strata::tools
