// Printable text for log lines and the nesting check before a JSON parse.
#include "base/untrusted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace strata::base {
namespace {

TEST(PrintableTest, ControlsBecomeQuestionMarksAndLongTextIsCut) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"plain name", 200, "plain name"},
      {"tab\there\r\nnext", 200, "tab?here??next"},
      {"esc\x1b[31mred", 200, "esc?[31mred"},
      {"del\x7f", 200, "del?"},
      {"caf\xc3\xa9 \xe2\x98\x85", 200, "caf\xc3\xa9 \xe2\x98\x85"},  // UTF-8 names stay
      {"c1 \xc2\x9b" "2J", 200, "c1 ?2J"},                             // U+009B is a control
      {std::string("nul\0x", 5), 200, "nul?x"},
      {"abcdefgh", 3, "abc..."},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in, c.max), c.out) << c.in;
}

TEST(JsonNestingErrorTest, CountsLevelsOutsideStrings) {
  struct Case {
    std::string text;
    int max;
    bool refused;
  } cases[] = {
      {R"({"a": [1, {"b": [2]}]})", 4, false},
      {R"({"a": [1, {"b": [2]}]})", 3, true},
      {std::string(50000, '[') + std::string(50000, ']'), 64, true},
      {R"({"s": "[[[[[[[[[[[[[[[[[[[[[[[["})", 4, false},  // brackets inside a string
      {R"({"s": "quote \" [[[[[[[[[[[[[[[["})", 4, false},  // escaped quote keeps the string open
      {R"(["\\", [[[]]]])", 4, false},                     // escaped backslash ends the escape
      {R"(["\\", [[[[]]]]])", 4, true},
      {"]]]]]][[", 2, false},                              // stray closers do not go negative
      {"", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto error = JsonNestingError(c.text, c.max);
    EXPECT_EQ(error.has_value(), c.refused);
    if (error) {
      EXPECT_NE(error->find("nested deeper than"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace strata::base
