// SettingsManager: remote theme packages (the address rule, the index, the download) and the
// theme list over local folders or a loaded package.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/log.h"
#include "base/untrusted_text.h"
#include "net/get_with_cap.h"
#include "net/http_client.h"
#include "settings/file_path_util.h"
#include "settings/settings_manager.h"
#include "settings/theme_package.h"

namespace strata::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxIndexBytes = 4u << 20;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The size test comes first so that the subtraction cannot wrap around on a short string. Letter
// case counts.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Gives the full paths of the direct children, in whatever order the file system yields them. An
// entry whose type cannot be read has its own error code and is merely left out, while an error in
// opening or stepping drops the partial list, so callers get an empty result for an unreadable
// folder as for an empty one.
std::vector<std::string> ListFolder(const std::string& path, bool folders) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    bool isFolder = it->is_directory(typeEc);
    bool isFile = it->is_regular_file(typeEc);
    if (folders ? isFolder : isFile) out.push_back(it->path().string());
  }
  if (ec) {
    base::LogError("Error listing folder '" + path + "': " + ec.message());
    return {};
  }
  return out;
}

}  // namespace

ThemeAddresses ThemePackageAddresses(const std::string& url) {
  ThemeAddresses a;
  if (EndsWith(url, ".qvtheme")) {
    a.index = url;
    // The base keeps its closing slash: "themes/a.qvtheme" gives "themes/", and a bare "a.qvtheme"
    // gives an empty base.
    auto slash = url.rfind('/');
    a.base = slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
  } else {
    // "themes" and "themes/" both give the base "themes/" and the index "themes/index.qvtheme".
    // The empty test guards back(), which is undefined on an empty string.
    a.base = url.empty() || url.back() != '/' ? url + "/" : url;
    a.index = a.base + "index.qvtheme";
  }
  return a;
}

// Each way out keeps one order, SetRemoteTheme, OnThemePackageLoaded, StartDemoLoad, so handlers
// run after the remote theme was set or cleared and before the demo starts. The url is taken by
// value because a reference could dangle once the routine suspends.
engine::Routine SettingsManager::DownloadThemePackage(std::string url) {
  const int serial = layerSetSerial;
  // A user load newer than this download keeps its layers: the demo then only fills an empty set.
  auto demoMayReplace = [this, serial] { return layerSetSerial == serial; };
  // An empty url asks for no package and is not a failure: nothing is logged, and the serial still
  // decides about the demo.
  if (url.empty()) {
    SetRemoteTheme(std::nullopt);
    OnThemePackageLoaded.Raise();
    StartDemoLoad(!demoMayReplace());
    co_return;
  }
  const auto addresses = ThemePackageAddresses(url);
  base::LogInfo("Downloading theme package from: " + base::RedactUrl(addresses.index));
  auto* client = GetScene().Backends().Find<net::HttpClient>();
  if (!client) {
    base::LogError("Failed to download theme package: no HTTP client");
    SetRemoteTheme(std::nullopt);
    OnThemePackageLoaded.Raise();
    StartDemoLoad(true);
    co_return;
  }
  net::GetWithCap fetch(*client, addresses.index, kMaxIndexBytes);  // released with this routine
  // Other code can run while this waits; a user load in that time moves layerSetSerial away from
  // the saved serial.
  auto request = co_await fetch;
  if (!request->Succeeded()) {
    base::LogError("Failed to download theme package: " + request->ErrorText());
    SetRemoteTheme(std::nullopt);
    OnThemePackageLoaded.Raise();
    // A failed download must not put the local demo over the user's layers.
    StartDemoLoad(true);
    co_return;
  }
  auto package = ParseThemePackage(request->Text());
  if (!package) {
    base::LogError("Failed to parse theme package: " + package.error());
    SetRemoteTheme(std::nullopt);
    OnThemePackageLoaded.Raise();
    StartDemoLoad(true);
    co_return;
  }
  // Copied because the package is moved away on the next line, while the log below still needs the
  // names and counts.
  const auto categories = package->categories;
  SetRemoteTheme(std::move(*package));
  base::LogInfo(fmt::format("Theme package loaded from {0} with {1} categories", base::RedactUrl(addresses.index),
                            categories.size()));
  for (const auto& [name, files] : categories)
    base::LogInfo(fmt::format("Category: {0}, Files: {1}", base::Printable(name), files.size()));
  OnThemePackageLoaded.Raise();
  StartDemoLoad(!demoMayReplace());
}

std::vector<std::string> SettingsManager::GetThemeList(bool /*fullPath*/) {
  auto* s = GetInstance();
  if (!s) return {};
  std::vector<std::string> out;
  if (s->_isRemoteTheme && s->_remoteTheme) {
    for (const auto& [name, files] : s->_remoteTheme->categories) out.push_back(name);
    return out;
  }
  for (const auto& folder : ListFolder(s->_fullPath, /*folders=*/true)) {
    auto name = fs::path(folder).filename().string();
    if (name != "Saves") out.push_back(name);
  }
  return out;
}

// With a loaded package any name passes, even an empty one; GetThemeFiles then answers an unknown
// category with a warning and an empty list.
bool SettingsManager::ThemeExists(const std::string& themeName) const {
  if (_isRemoteTheme && _remoteTheme) return true;
  if (themeName.empty()) return false;
  auto list = GetThemeList();
  return std::find(list.begin(), list.end(), themeName) != list.end();
}

std::string SettingsManager::GetThemeDir(const std::string& path) const { return _fullPath + "/" + _theme + "/" + path; }

std::string SettingsManager::GetThemeDir(const std::string& theme, const std::string& path) const {
  return _fullPath + "/" + (theme.empty() ? _theme : theme) + "/" + (path.empty() ? "Images" : path);
}

std::vector<std::string> SettingsManager::GetFiles(const std::string& path) { return ListFolder(path, false); }

std::vector<std::string> SettingsManager::GetFolders(const std::string& path) {
  auto folder = FilePathUtil::GetLocalFolder(path);
  if (!folder) {
    base::LogError("Error listing folders: " + folder.error());
    return {};
  }
  return ListFolder(*folder, true);
}

// A media type without a row accepts any file. "Cat.JPG" passes for "Images" because both are
// lowered first and ".jpg" is in that row; it also passes for "Fonts", which has no row.
bool SettingsManager::IsFileOfType(const std::string& filename, const std::string& mediaType) {
  static const std::pair<const char*, std::vector<const char*>> kTable[] = {
      {"images", {".jpg", ".jpeg", ".png", ".bmp"}},
      {"gifs", {".gif"}},
      {"videos", {".mp4", ".webm", ".avi", ".mov"}},
      {"audio", {".mp3", ".wav", ".ogg"}},
  };
  const std::string name = Lower(filename), type = Lower(mediaType);
  for (const auto& [row, endings] : kTable)
    if (type == row) return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return EndsWith(name, e); });
  return true;
}

// A loaded package yields web addresses, filtered by the ending of the filename and not of the
// url; local folders yield file paths, with the media type picking a subfolder. An empty type
// means all files in a package but "Images" on disk, where "None" lists the theme folder itself.
std::vector<std::string> SettingsManager::GetThemeFiles(const std::string& theme, const std::string& mediaType) const {
  std::vector<std::string> out;
  if (_isRemoteTheme && _remoteTheme) {
    auto it = std::find_if(_remoteTheme->categories.begin(), _remoteTheme->categories.end(),
                           [&](const auto& c) { return c.first == theme; });
    if (it == _remoteTheme->categories.end()) {
      base::LogWarning("Theme/Category '" + theme + "' not found in remote theme");
      return out;
    }
    bool all = mediaType.empty() || mediaType == "None";
    for (const auto& f : it->second)
      if (all || IsFileOfType(f.filename, mediaType)) out.push_back(f.url);
    return out;
  }
  const std::string name = theme.empty() ? _theme : theme;
  const std::string type = mediaType.empty() ? "Images" : mediaType;
  if (type == "None") return GetFiles(_fullPath + "/" + name);
  return GetFiles(_fullPath + "/" + name + "/" + type);
}

}  // namespace strata::settings
