// Guards for text that comes from outside (files, servers, remote indexes): made printable before
// it reaches a log line, and measured before a recursive JSON parser sees it.
// Serves every reader of outside input. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace strata::base {

// `text` fit for a log line: control characters (C0, DEL and the C1 range in UTF-8) become '?',
// other bytes (UTF-8 names) stay; longer text is cut to `maxChars` bytes and marked "...".
std::string Printable(std::string_view text, std::size_t maxChars = 200);

// nlohmann's parser recurses once per level, so a file of a few hundred kilobytes of '[' would
// overflow the stack. Returns the reason when `text` nests arrays and objects deeper than
// `maxDepth` (strings are skipped correctly, escapes included), nullopt when it may be parsed.
std::optional<std::string> JsonNestingError(std::string_view text, int maxDepth = 64);

}  // namespace strata::base
