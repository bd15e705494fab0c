/*
 * Turns the text of a theme index into a ThemePackage, or into an error that says which check
 * refused it. ParseThemePackage tests nesting, syntax, shape and counts in that order before it
 * walks the categories, looking up fields through Member and testing each file url with
 * IsWebAddress. Nothing is kept between calls, and a failure midway discards the categories
 * gathered so far.
 */
#include "settings/theme_package.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "base/log.h"
#include "base/untrusted_text.h"

namespace strata::settings {

namespace {

using Json = nlohmann::ordered_json;  // keeps the categories in file order

constexpr std::size_t kMaxCategories = 10'000;
// Counted over all categories together, not per category.
constexpr std::size_t kMaxFiles = 200'000;
// An index is an object of categories holding arrays of entries: three levels; a little spare.
constexpr int kMaxIndexDepth = 16;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The argument must be a JSON object, since key() throws on an array's iterator. The pointer
// refers into that object and is valid only while it lives. With both "URL" and "url" present,
// asking for "url" finds the second, because the exact match is tried first.
const Json* Member(const Json& object, std::string_view name) {
  if (auto it = object.find(name); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (EqualsIgnoreCase(it.key(), name)) return &it.value();
  return nullptr;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  auto lower = std::string(url.substr(0, 8));
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

base::Result<ThemePackage> ParseThemePackage(std::string_view text) {
  // The parser recurses per level: a small reply of nothing but '[' would overflow the stack.
  if (auto nesting = base::JsonNestingError(text, kMaxIndexDepth)) return base::Fail("the index is " + *nesting);
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return base::Fail("the index is not JSON");
  if (!json.is_object()) return base::Fail("the index is not a JSON object");
  ThemePackage package;
  // The base address is optional: if it is absent or not a string, baseUrl stays empty and parsing
  // goes on.
  if (const Json* base = Member(json, "baseUrl"); base && base->is_string()) package.baseUrl = base->get<std::string>();
  const Json* categories = Member(json, "categories");
  if (!categories || !categories->is_object()) return base::Fail("the index has no \"categories\" object");
  if (categories->size() > kMaxCategories) return base::Fail("the index has too many categories");
  std::size_t files = 0;
  for (auto it = categories->begin(); it != categories->end(); ++it) {
    if (!it.value().is_array()) return base::Fail("category \"" + base::Printable(it.key()) + "\" is not an array");
    std::vector<ThemeFile> list;
    for (const auto& entry : it.value()) {
      // Counted before the entry is checked, so skipped entries use up the limit too; entry
      // 200,001 fails the whole index.
      if (++files > kMaxFiles) return base::Fail("the index lists too many files");
      const Json* name = entry.is_object() ? Member(entry, "filename") : nullptr;
      const Json* url = entry.is_object() ? Member(entry, "url") : nullptr;
      if (!name || !name->is_string() || !url || !url->is_string()) {
        base::LogWarning("Skipping an entry of category '" + base::Printable(it.key()) + "' without a filename or url");
        continue;
      }
      std::string address = url->get<std::string>();
      if (!IsWebAddress(address)) {
        base::LogWarning("Skipping '" + base::Printable(name->get<std::string>()) + "' of category '" +
                         base::Printable(it.key()) + "': its url is not an http or https address");
        continue;
      }
      list.push_back({name->get<std::string>(), std::move(address)});
    }
    package.categories.emplace_back(it.key(), std::move(list));
  }
  return package;
}

}  // namespace strata::settings
