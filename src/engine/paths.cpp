#include "engine/paths.h"

#include <unistd.h>

#include <cstdlib>

namespace strata::engine {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

fs::path XdgHome(const char* var, const char* fallbackUnderHome) {
  std::string v = Env(var);
  if (!v.empty()) return v;
  std::string home = Env("HOME");
  if (home.empty()) home = "/tmp";
  return fs::path(home) / fallbackUnderHome;
}

fs::path ExecutableDir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

}  // namespace

AppPaths AppPaths::ForProgram() {
  AppPaths p;
  // The program lives in <build>/bin; its data path <build>/bin/strata_data puts the default
  // theme folder (two levels above the data path) at <build>/Themes.
  p.dataPath = (ExecutableDir() / "strata_data").string();
  p.persistentDataPath = (XdgHome("XDG_DATA_HOME", ".local/share") / "strata").string();
  p.temporaryCachePath = (XdgHome("XDG_CACHE_HOME", ".cache") / "strata").string();
  p.preferencesFile = (XdgHome("XDG_CONFIG_HOME", ".config") / "strata" / "preferences.json").string();
  if (auto v = Env("STRATA_DATA_PATH"); !v.empty()) p.dataPath = v;
  if (auto v = Env("STRATA_PERSISTENT_PATH"); !v.empty()) p.persistentDataPath = v;
  if (auto v = Env("STRATA_CACHE_PATH"); !v.empty()) p.temporaryCachePath = v;
  if (auto v = Env("STRATA_PREFERENCES_FILE"); !v.empty()) p.preferencesFile = v;
  return p;
}

AppPaths AppPaths::Under(const fs::path& root) {
  AppPaths p;
  p.dataPath = (root / "app" / "bin" / "strata_data").string();
  p.persistentDataPath = (root / "persistent").string();
  p.temporaryCachePath = (root / "cache").string();
  p.preferencesFile = (root / "config" / "preferences.json").string();
  return p;
}

}  // namespace strata::engine
