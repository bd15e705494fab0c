// Application paths: the data path (next to the program; in the build tree for a built
// program), the persistent data folder, the temporary cache folder and the preferences file.
// Each can be overridden by an environment variable so tests run in a temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace strata::engine {

struct AppPaths {
  std::string dataPath;            // STRATA_DATA_PATH
  std::string persistentDataPath;  // STRATA_PERSISTENT_PATH, else $XDG_DATA_HOME/strata
  std::string temporaryCachePath;  // STRATA_CACHE_PATH, else $XDG_CACHE_HOME/strata
  std::string preferencesFile;     // STRATA_PREFERENCES_FILE, else $XDG_CONFIG_HOME/strata/preferences.json

  // Defaults for the program, with the data path beside the executable, then the overrides.
  static AppPaths ForProgram();
  // All four under one root folder (tests).
  static AppPaths Under(const std::filesystem::path& root);
};

}  // namespace strata::engine
