// The index of a remote theme package: categories of media files with their web addresses,
// read from JSON, and the address rule that turns an entered address into the index address
// and the package's base address.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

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

struct ThemeAddresses {
  std::string index;  // where the index file is fetched
  std::string base;   // below which "Saves/demo.es3" lies
};
// Whether `url` begins with "http://" or "https://", in any letter case.
bool IsWebAddress(std::string_view url);

// An address ending in ".qvtheme" (letter case as written) names the index itself; any other
// is a folder whose "index.qvtheme" is fetched.
ThemeAddresses ThemePackageAddresses(const std::string& url);

// Members match by name, exactly first and then ignoring letter case. Fails on anything that is
// not an object with a "categories" object of arrays; entries without a "filename" or "url"
// string, or whose url is not http or https, are left out with a warning.
base::Result<ThemePackage> ParseThemePackage(std::string_view text);

}  // namespace strata::settings
