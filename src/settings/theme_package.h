// The index of a remote theme package: categories of media files with their web addresses.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace strata::settings {

struct ThemeFile {
  std::string filename;
  std::string url;
};

struct ThemePackage {
  std::string baseUrl;
  // Category name to its files, in the order the index lists them.
  std::vector<std::pair<std::string, std::vector<ThemeFile>>> categories;
};

}  // namespace strata::settings
