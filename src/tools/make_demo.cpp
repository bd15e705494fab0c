// strata_make_demo: writes the demo theme (media and Saves/demo.es3) below a folder, the build
// folder when run by the build. Usage: strata_make_demo <output folder>
#include <cstdio>
#include <fmt/format.h>

#include "base/log.h"
#include "tools/demo_theme.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "strata_make_demo");
    return 2;
  }
  auto result = strata::tools::WriteDemoTheme(argv[1]);
  if (!result) {
    strata::base::LogError("Demo theme not written: " + result.error());
    return 1;
  }
  strata::base::LogInfo(fmt::format("Demo theme written: {} media files, layer set {}", result->mediaFiles.size(),
                                    result->layerSetFile.string()));
  return 0;
}
