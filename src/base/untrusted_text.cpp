/*
 * Scans raw bytes in a single pass, either to build a cleaned copy or to count open brackets;
 * neither scan checks that its input is valid UTF-8 or JSON.
 */
#include "base/untrusted_text.h"

namespace strata::base {

std::string Printable(std::string_view text, std::size_t maxChars) {
  std::string out;
  const std::size_t n = text.size() < maxChars ? text.size() : maxChars;
  out.reserve(n + 3);
  for (std::size_t i = 0; i < n; ++i) {
    auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f) {
      // Each control byte gives one '?', so "a\nb" becomes "a?b".
      out.push_back('?');
    } else if (u == 0xc2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out.push_back('?');  // U+0080..U+009F: terminals may act on them as controls
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  if (text.size() > maxChars) out += "...";
  return out;
}

std::optional<std::string> JsonNestingError(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (inString) {
      // Steps over the escaped character, so \" does not end the string.
      if (ch == '\\')
        ++i;
      else if (ch == '"')
        inString = false;
      continue;
    }
    if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      // With maxDepth 2, "[[1],[2]]" passes and "[[[" fails at its third bracket.
      if (++depth > maxDepth) return "nested deeper than " + std::to_string(maxDepth) + " JSON levels";
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace strata::base
