/*
 * Turns text from memory or from a file into a bounded list of lines. ReadFileLines fetches the
 * bytes, DecodeToUtf8 picks the encoding from the byte order mark and SplitFileLines cuts the
 * result, while SplitTextArea cuts text that is already in memory. Both splitters share
 * SplitAtBreaks and differ only in which empty pieces they drop. A folder or file that cannot be
 * read comes back as a failed Result.
 */
#include "layers/text_sources.h"

#include <filesystem>
#include <system_error>

#include "engine/files.h"

namespace strata::layers::text {

namespace fs = std::filesystem;

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Calls `emit(piece, tail)` for every piece before a line break, then once with tail = true for
// the text after the last break (which the caller may drop). Stops early when `emit` returns
// false.
template <typename Emit>
void SplitAtBreaks(std::string_view text, Emit&& emit) {
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (!emit(text.substr(start, i - start), false)) return;
      // CR LF counts as one break; taken as two, it would add an empty piece that SplitFileLines
      // keeps as a blank line.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  emit(text.substr(start), true);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Surrogates and values past the Unicode range have no valid UTF-8 form, so U+FFFD is written
  // instead.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::uint32_t Unit(std::string_view b, size_t i, size_t width, bool bigEndian) {
  std::uint32_t v = 0;
  for (size_t k = 0; k < width; ++k) {
    // Picks the most significant byte first: the bytes 3D D8 read as little-endian give 0xD83D.
    // The caller makes sure that i + width stays within b.
    auto byte = static_cast<unsigned char>(b[i + (bigEndian ? k : width - 1 - k)]);
    v = (v << 8) | byte;
  }
  return v;
}

std::string FromUtf16(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i + 2 <= b.size()) {
    std::uint32_t u = Unit(b, i, 2, bigEndian);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 <= b.size()) {
      std::uint32_t lo = Unit(b, i, 2, bigEndian);
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit is
      // no low surrogate, i stays put and that unit is decoded on its own in the next round.
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        i += 2;
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        continue;
      }
    }
    AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
  }
  if (i < b.size()) AppendUtf8(out, 0xFFFD);  // an odd trailing byte
  return out;
}

std::string FromUtf32(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size());
  size_t i = 0;
  for (; i + 4 <= b.size(); i += 4) AppendUtf8(out, Unit(b, i, 4, bigEndian));
  // One to three bytes left over become a single U+FFFD.
  if (i < b.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsTextFormat(std::string_view path) { return EndsWith(path, ".text") || EndsWith(path, ".txt"); }

Lines SplitTextArea(std::string_view text) {
  Lines out;
  SplitAtBreaks(text, [&](std::string_view piece, bool) {
    if (piece.empty()) return true;
    if (out.lines.size() >= kMaxLines) {
      out.truncated = true;
      return false;
    }
    out.lines.emplace_back(piece);
    return true;
  });
  return out;
}

Lines SplitFileLines(std::string_view text) {
  Lines out;
  SplitAtBreaks(text, [&](std::string_view piece, bool tail) {
    // Blank lines inside a file are kept: "a", a blank line and "b" give three lines here but two
    // in SplitTextArea.
    if (tail && piece.empty()) return true;  // a final break adds no empty line
    if (out.lines.size() >= kMaxLines) {
      out.truncated = true;
      return false;
    }
    out.lines.emplace_back(piece);
    return true;
  });
  return out;
}

std::string DecodeToUtf8(std::string_view bytes) {
  // UTF-32 LE must be tested before UTF-16 LE: its mark begins with the same two bytes.
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
  // The sv literals carry their length, so the zero bytes of the mark are compared too; a plain C
  // string would end at the first zero.
  if (StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) return FromUtf32(bytes.substr(4), false);
  if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv)) return FromUtf32(bytes.substr(4), true);
  if (StartsWith(bytes, "\xFF\xFE"sv)) return FromUtf16(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF"sv)) return FromUtf16(bytes.substr(2), true);
  return std::string(bytes);
}

base::Result<std::vector<std::string>> ListFolderFiles(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return base::Fail(folder + ": " + ec.message());
  std::vector<std::string> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return base::Fail(folder + ": " + ec.message());
    // A separate error code, so an entry that cannot be examined is skipped without failing the
    // whole listing.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    if (out.size() >= kMaxFolderEntries) break;
    out.push_back(it->path().string());
  }
  // A failed increment turns the iterator into the end iterator and ends the loop, so the error
  // has to be tested after it as well.
  if (ec) return base::Fail(folder + ": " + ec.message());
  return out;
}

base::Result<Lines> ReadFileLines(const std::string& path) {
  // Only plain paths: a content URI or an address is not a file this layer reads.
  if (path.find("://") != std::string::npos) return base::Fail("not a plain file path: " + path);
  auto bytes = engine::ReadTextFile(path, kMaxTextFileBytes);
  if (!bytes) return base::Fail(bytes.error());
  // An empty file is a success with no lines, not a failure.
  return SplitFileLines(DecodeToUtf8(*bytes));
}

}  // namespace strata::layers::text
