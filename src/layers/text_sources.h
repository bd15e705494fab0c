// Where a text layer's lines come from, without a scene: splitting a text area and a file into
// lines, decoding a file's Unicode encoding, the text-file ending test and the folder listing.
// Serves TextLayer and its tests. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace strata::layers::text {

// Caps on what a text source may make us hold. A larger file is refused; lines beyond the
// count are dropped (the caller logs it), so a file of newlines cannot fill memory.
inline constexpr std::uintmax_t kMaxTextFileBytes = 8 * 1024 * 1024;
inline constexpr size_t kMaxLines = 100'000;
inline constexpr size_t kMaxFolderEntries = 100'000;

// Ends with ".txt" or ".text"; case-sensitive, so "NOTES.TXT" is not a text file.
bool IsTextFormat(std::string_view path);

struct Lines {
  std::vector<std::string> lines;
  bool truncated = false;  // more than kMaxLines were found
};

// A text area: split at "\r\n", "\r" and "\n" (the two-character break tried first at each
// position); empty pieces are dropped, pieces of blanks stay.
Lines SplitTextArea(std::string_view text);

// A file's text: split at CR LF, CR or LF; empty lines stay; a final break adds no empty line.
Lines SplitFileLines(std::string_view text);

// A file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 and UTF-32 marks (either
// byte order) select that encoding. Without a mark the bytes are taken as UTF-8 as they are.
// Unpaired surrogates and values beyond U+10FFFF become U+FFFD.
std::string DecodeToUtf8(std::string_view bytes);

// Every regular file directly in `folder` (top level only), as full paths, in the order the
// file system gives; at most kMaxFolderEntries. Fails on a missing or unreadable folder.
base::Result<std::vector<std::string>> ListFolderFiles(const std::string& folder);

// Reads, decodes and splits a plain local file (no content URIs, no addresses), refusing
// anything over kMaxTextFileBytes.
base::Result<Lines> ReadFileLines(const std::string& path);

}  // namespace strata::layers::text
