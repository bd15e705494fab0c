// FilePathUtil: folders and files derived from the application data path. The default theme
// folder ("Themes", two levels above the data path) comes from here.
#pragma once

#include <string>

#include "base/result.h"

namespace strata::settings {

class FilePathUtil {
 public:
  // The data path the platform reports; the program sets it at start, tests set their own.
  static void SetDataPath(std::string dataPath);
  static const std::string& DataPath();

  // Parent of the data path, then "/".
  static base::Result<std::string> GetLocalFolder();
  // Two levels above the data path, then "/", folder, "/"; empty folder: GetLocalFolder().
  // Fails when the data path lies less than two levels below the root.
  static base::Result<std::string> GetLocalFolder(const std::string& folder);
  static base::Result<std::string> GetLocalFile(const std::string& filename);
  static base::Result<std::string> GetLocalFile(const std::string& folder, const std::string& filename);
  static std::string GetSettingPath() { return {}; }
  static base::Result<std::string> GetFilePath(const std::string& filename) { return GetLocalFile(filename); }
};

}  // namespace strata::settings
