/*
 * Runs argument lists through ParseOptions and compares the outcome with a table, then searches
 * HelpText for the option names.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace strata::app {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  bool help;
  bool error;
  // -1 is what the parser leaves when the option is not given, for frames and seconds alike.
  long frames;
  double seconds;
};

TEST(OptionsTest, CommandLineTable) {
  const OptionCase cases[] = {
      {{}, false, false, -1, -1},
      {{"--help"}, true, false, -1, -1},
      {{"-h", "--bogus"}, true, false, -1, -1},
      {{"--frames", "10", "--seconds", "2.5"}, false, false, 10, 2.5},
      {{"--frames"}, false, true, -1, -1},
      {{"--frames", "ten"}, false, true, -1, -1},
      {{"--frames", "-3"}, false, true, -1, -1},
      {{"--frames", "12x"}, false, true, -1, -1},
      {{"--seconds", "nan"}, false, true, -1, -1},
      {{"--seconds", "inf"}, false, true, -1, -1},
      {{"--bogus"}, false, true, -1, -1},
      {{"--frames", "1", "extra"}, false, true, 1, -1},
      {{"--screenshot", ""}, false, true, -1, -1},
      {{"--stats", "--frames", "3"}, false, false, 3, -1},
      {{"--stats", "1"}, false, true, -1, -1},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    ParsedOptions p = ParseOptions(c.args);
    EXPECT_EQ(p.help, c.help);
    EXPECT_EQ(!p.error.empty(), c.error) << p.error;
    // Limits are compared only for accepted lines, so the 1 in the row with "extra" is never
    // checked.
    if (!c.error && !c.help) {
      EXPECT_EQ(p.options.maxFrames, c.frames);
      EXPECT_DOUBLE_EQ(p.options.maxSeconds, c.seconds);
      // The expected value comes from the first argument, so a new row must put --stats first or
      // this check expects false.
      EXPECT_EQ(p.options.stats, c.args.size() > 0 && c.args[0] == "--stats");
    }
  }
}

TEST(OptionsTest, HelpNamesEveryOption) {
  std::string help = HelpText();
  for (const char* o : {"--frames", "--seconds", "--screenshot", "--stats", "--help"}) EXPECT_NE(help.find(o), std::string::npos) << o;
}

}  // namespace
}  // namespace strata::app
