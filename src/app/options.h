// The program's command line: what it accepts, and the help text. Parsing never exits the
// process; main() decides from the result (help: exit 0, error: message and exit 2).
#pragma once

#include <string>
#include <vector>

namespace strata::app {

struct Options {
  long maxFrames = -1;     // --frames N: quit after N frames (smoke tests)
  double maxSeconds = -1;  // --seconds S: quit after S seconds of frame time
  std::string screenshot;  // --screenshot FILE: save the last frame as PNG before quitting
  bool stats = false;      // --stats: print what the frame loop did at exit
};

struct ParsedOptions {
  Options options;
  bool help = false;   // --help or -h: print HelpText() and exit 0
  std::string error;   // not empty: print it with the usage line and exit 2
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);  // without argv[0]
std::string HelpText();

}  // namespace strata::app
