// Small file helpers shared by everything that writes user data: whole-file reads with a size
// cap, and atomic writes (temporary name in the same folder, then rename), so a failed write
// never destroys the earlier file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace strata::engine {

base::Status WriteFileAtomically(const std::filesystem::path& file, std::string_view contents);
base::Result<std::string> ReadTextFile(const std::filesystem::path& file, std::uintmax_t cap);
base::Result<std::vector<std::uint8_t>> ReadBinaryFile(const std::filesystem::path& file,
                                                       std::uintmax_t cap);
// Creates the folder (and parents) with owner-only access, and tightens it when it exists.
base::Status EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace strata::engine
