/*
 * Turns the argument list into a ParsedOptions and supplies the help text. ParseOptions walks the
 * arguments once and stops at the first error or help request, so at most one of the two is set.
 * Numeric values go through strict readers that refuse trailing characters and negative numbers,
 * which leaves -1 free to mean that no limit was given.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace strata::app {

namespace {

// The whole text must be digits: "12x" stops early and "1.5" stops at the point, so both fail. A
// number too large for long fails through ec.
bool ReadLong(const std::string& text, long& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

bool ReadSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The finite check refuses "inf" and "nan", which strtod accepts, and also "1e999", which
  // overflows to infinity.
  return end == text.c_str() + text.size() && std::isfinite(out) && out >= 0;
}

}  // namespace

std::string HelpText() {
  return "Usage: strata [options]\n"
         "Plays and edits layered audiovisual compositions.\n"
         "\n"
         "Options:\n"
         "  --frames N         quit after N frames\n"
         "  --seconds S        quit after S seconds\n"
         "  --screenshot FILE  save the last frame as a PNG picture before quitting\n"
         "  --stats            print frames drawn and skipped, frame times and video frames at exit\n"
         "  -h, --help         print this text and exit\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    if (a == "--stats") {
      r.options.stats = true;
      continue;
    }
    bool takesValue = a == "--frames" || a == "--seconds" || a == "--screenshot";
    if (!takesValue) {
      r.error = "unknown option: " + a;
      return r;
    }
    if (i + 1 >= args.size()) {
      r.error = a + " needs a value";
      return r;
    }
    // Steps past the value so the loop does not read it as an option. When an option is repeated,
    // the later value wins.
    const std::string& v = args[++i];
    if (a == "--frames" && !ReadLong(v, r.options.maxFrames)) r.error = "--frames needs a whole number, not: " + v;
    if (a == "--seconds" && !ReadSeconds(v, r.options.maxSeconds)) r.error = "--seconds needs a number of seconds, not: " + v;
    if (a == "--screenshot") {
      if (v.empty()) r.error = "--screenshot needs a file name";
      r.options.screenshot = v;
    }
    if (!r.error.empty()) return r;
  }
  return r;
}

}  // namespace strata::app
