// strata_make_logo: writes the program's background logo. Usage: strata_make_logo <file.png>
#include <cstdio>

#include "base/log.h"
#include "tools/logo_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", argc > 0 ? argv[0] : "strata_make_logo");
    return 2;
  }
  auto status = strata::tools::WriteLogo(argv[1]);
  if (!status) {
    strata::base::LogError("Logo not written: " + status.error());
    return 1;
  }
  return 0;
}
