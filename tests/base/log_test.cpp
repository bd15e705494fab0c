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
  };
  for (const auto& c : cases) EXPECT_EQ(RedactUrl(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace strata::base
