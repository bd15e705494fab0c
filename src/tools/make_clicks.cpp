// strata_make_clicks: writes the metronome's two click files, where the program's metronome
// template loads them. Usage: strata_make_clicks <regular.wav> <accent.wav>
#include <cstdio>

#include "base/log.h"
#include "tools/metronome_clicks.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <regular.wav> <accent.wav>\n", argc > 0 ? argv[0] : "strata_make_clicks");
    return 2;
  }
  auto status = strata::tools::WriteMetronomeClicks(argv[1], argv[2]);
  if (!status) {
    strata::base::LogError("Click files not written: " + status.error());
    return 1;
  }
  return 0;
}
