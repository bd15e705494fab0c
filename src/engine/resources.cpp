/*
 * Turns an extensionless resource path into a file under the data path's Resources folder and
 * returns its text, or nullopt on failure.
 */
#include "engine/resources.h"

#include "engine/files.h"

namespace strata::engine {

namespace {
constexpr std::uintmax_t kMaxTextResourceBytes = 8u << 20;
}  // namespace

std::filesystem::path ResourceFolder(const AppPaths& paths) { return std::filesystem::path(paths.dataPath) / "Resources"; }

std::optional<std::string> LoadTextResource(const AppPaths& paths, std::string_view resourcePath) {
  if (resourcePath.empty()) return std::nullopt;
  // The ending is appended to the string, so dots in the name survive: "a.b" becomes "a.b.txt".
  std::filesystem::path file = ResourceFolder(paths) / std::filesystem::path(std::string(resourcePath) + ".txt");
  // With an error_code, a failed lookup reads as false and doesn't throw.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  auto text = ReadTextFile(file, kMaxTextResourceBytes);
  if (!text) return std::nullopt;
  // A byte-order mark is not part of the text.
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return std::move(*text);
}

}  // namespace strata::engine
