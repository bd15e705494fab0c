#include "base/log.h"

#include <gtest/gtest.h>

namespace strata::base {
namespace {

TEST(LogTest, CaptureSinkSeesLinesByLevel) {
  Log::Get().SetConsole(false);
  CaptureSink capture;
  LogInfo("Found 3 valid media files");
  LogWarning("No files to play");
  LogError(fmt::format("Error getting files from directory: {}", "gone"));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "Found 3"));
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "Found 3"));
  EXPECT_EQ(capture.Count(LogLevel::Warning, "No files"), 1);
  EXPECT_EQ(capture.Texts(LogLevel::Error).at(0), "Error getting files from directory: gone");
}

TEST(LogTest, RedactUrlDropsUserInfoQueryAndFragment) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://example.org/themes/index.qvtheme", "https://example.org/themes/index.qvtheme"},
      {"https://user:secret@example.org/a?token=abc#frag", "https://example.org/a"},
      {"http://example.org:8080/x?y=1", "http://example.org:8080/x"},
      {"https://host/path/with@sign", "https://host/path/with@sign"},
      {"/local/file.png", "/local/file.png"},
      {"", ""},
      // Forms curl reads as user info although no "://" and authority show it.
      {"http:/u:p@host/x?k=v", "http://host/x"},
      {"http:///u:p@host/x", "http://host/x"},
      {"http:u:p@host/", "http://host/"},
      {"HTTP://USER@HOST", "http://HOST/"},
      {"ftp://u:p@h/x", "ftp://h/x"},
      {"http://u;login=o@h/", "http://h/"},
      // Nothing from outside steers the terminal.
      {"http://h/a\x1b[2Jb", "http://h/a?[2Jb"},
      {"http://h/\nforged line", "http://h/?forged line"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactUrl(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace strata::base
