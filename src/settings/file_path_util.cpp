/*
 * Derives the program's folders and files from one stored data path. Parent and Join work on text
 * alone, split at "/", and never look at the disk, so a returned path need not exist. A data path
 * with too few levels comes back as a failed Result, which callers must check before use.
 */
#include "settings/file_path_util.h"

#include "engine/paths.h"

namespace strata::settings {

namespace {

// Filled from the platform on first use, then shared: a reference from DataPath() shows a later
// SetDataPath.
std::string& StoredDataPath() {
  static std::string path = engine::AppPaths::ForProgram().dataPath;
  return path;
}

// The containing folder without a trailing separator; fails at the root.
base::Result<std::string> Parent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  if (path.empty() || path == "/" || slash == std::string::npos)
    return base::Fail("'" + path + "' has no parent folder");
  // For "/data" the cut below would give an empty string, so the root is returned by name.
  if (slash == 0) return std::string("/");
  return path.substr(0, slash);
}

// Joins a folder and a name with one "/" between them, also when the folder is the root.
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

void FilePathUtil::SetDataPath(std::string dataPath) { StoredDataPath() = std::move(dataPath); }
const std::string& FilePathUtil::DataPath() { return StoredDataPath(); }

base::Result<std::string> FilePathUtil::GetLocalFolder() {
  auto parent = Parent(DataPath());
  if (!parent) return parent;
  // The empty name makes Join end the folder with "/": "/a/b/data" gives "/a/b/", and a root
  // parent stays "/".
  return Join(*parent, "");
}

base::Result<std::string> FilePathUtil::GetLocalFolder(const std::string& folder) {
  if (folder.empty()) return GetLocalFolder();
  auto parent = Parent(DataPath());
  if (!parent) return parent;
  // With "/a/b/data" and "Themes", parent is "/a/b", grand is "/a" and the result "/a/Themes/".
  auto grand = Parent(*parent);
  if (!grand) return base::Fail("the data path '" + DataPath() + "' lies less than two levels below the root");
  return Join(*grand, folder) + "/";
}

base::Result<std::string> FilePathUtil::GetLocalFile(const std::string& filename) {
  auto parent = Parent(DataPath());
  if (!parent) return parent;
  return Join(*parent, filename);
}

base::Result<std::string> FilePathUtil::GetLocalFile(const std::string& folder, const std::string& filename) {
  auto parent = Parent(DataPath());
  if (!parent) return parent;
  return Join(Join(*parent, folder), filename);
}

}  // namespace strata::settings
