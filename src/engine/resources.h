// Resources packaged with the program: files the build installs under the resource folder
// "Resources" of the data path, loaded by a path relative to that folder and without the file
// ending ("Text/TextFile" is Resources/Text/TextFile.txt). Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/paths.h"

namespace strata::engine {

std::filesystem::path ResourceFolder(const AppPaths& paths);

// The text of a text resource (".txt"); none when there is no such resource or it cannot be
// read. Texts are capped at a few megabytes.
std::optional<std::string> LoadTextResource(const AppPaths& paths, std::string_view resourcePath);

}  // namespace strata::engine
