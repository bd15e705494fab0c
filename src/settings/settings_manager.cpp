/*
 * Keeps one stored settings component, carries volume, mute and theme address between runs through
 * preferences, and starts the theme download or the demo load. Awake settles which instance stays
 * and restores the saved values; Start then picks the download if an address is stored and the
 * demo otherwise. Both loads run as named routines: a new address stops both kinds, a new demo
 * load only an earlier demo load, so the names must match between start and stop calls.
 * GetLayerManager, ToggleMute and the static GetGlobalVolume go through GetInstance, which may
 * create an object and gives null without a current scene.
 */
#include "settings/settings_manager.h"

#include <algorithm>
#include <cctype>

#include "base/log.h"
#include "engine/audio_listener.h"
#include "engine/preferences.h"
#include "layers/layer_manager.h"
#include "settings/file_path_util.h"

namespace strata::settings {

namespace {

engine::Ref<SettingsManager>& StoredInstance() {
  static engine::Ref<SettingsManager> instance;
  return instance;
}

// An instance already being destroyed counts as gone, so GetInstance makes a new one and a
// newcomer in Awake can take its place.
bool Alive(SettingsManager* s) { return s && !s->BeingDestroyed(); }

}  // namespace

SettingsManager* SettingsManager::GetInstance() {
  auto* stored = StoredInstance().get();
  if (Alive(stored)) return stored;
  auto* scene = engine::Scene::Current();
  if (!scene) return nullptr;
  auto* obj = scene->CreateObject("SettingsManager");
  return obj->AddComponent<SettingsManager>();  // stores itself as it wakes
}

layers::LayerManager* SettingsManager::GetLayerManager() {
  auto* s = GetInstance();
  return s ? s->LayerManager() : nullptr;
}

void SettingsManager::ToggleMute() {
  if (auto* s = GetInstance()) s->SetGlobalMute(!s->_globalMuted);
}

float SettingsManager::GetGlobalVolume(float volume) {
  auto* s = GetInstance();
  float p = (s ? s->_globalVolume : 1.0f) * volume;
  if (p < 0) return 0;
  return std::min(p, 1.0f);
}

layers::LayerManager* SettingsManager::LayerManager() const {
  return Object().GetComponent<layers::LayerManager>();
}

// The static fallback lets callers use the result without a null test when no listener is
// registered among the backends.
engine::AudioListener& SettingsManager::Listener() const {
  if (auto* l = GetScene().Backends().Find<engine::AudioListener>()) return *l;
  static engine::NullAudioListener none;
  return none;
}

void SettingsManager::Awake() {
  auto& stored = StoredInstance();
  auto* current = stored.get();
  // A newcomer whose object is tagged "Manager" displaces the live instance, such as a bare one
  // made by GetInstance. Without that tag the newcomer destroys itself instead.
  if (Alive(current) && current != this && Object().Tag() == "Manager") {
    GetScene().Destroy(current);  // its object stays
    stored = engine::Ref<SettingsManager>(this);
  } else if (Alive(current) && current != this) {
    GetScene().Destroy(this);
  } else {
    stored = engine::Ref<SettingsManager>(this);
  }
  if (stored.get() == this) GetScene().Backends().Provide<layers::DepthPlanes>(this);

  auto& prefs = GetScene().GetPreferences();
  auto defaultFolder = FilePathUtil::GetLocalFolder("Themes");
  if (!defaultFolder) base::LogError("No default theme folder: " + defaultFolder.error());
  _fullPath = prefs.GetString("theme_folder", defaultFolder ? *defaultFolder : std::string());
  _globalVolume = prefs.GetFloat("global_volume", 1.0f);
  Listener().SetVolume(_globalVolume);
  if (prefs.GetInt("global_mute", 0) == 1) {
    _globalMuted = true;
    Listener().SetPaused(true);
  } else {
    _globalMuted = false;
  }
}

void SettingsManager::Start() {
  StoredInstance() = engine::Ref<SettingsManager>(this);
  std::string address = GetScene().GetPreferences().GetString("theme_url", "");
  if (address.empty())
    StartDemoLoad();
  else
    SetThemeUrl(address);
}

void SettingsManager::OnDestroy() {
  // Both tests compare with this because a displaced instance may end after its successor took
  // over, and must not clear the successor's entries.
  if (StoredInstance().get() == this) StoredInstance().reset();
  if (GetScene().Backends().Find<layers::DepthPlanes>() == this)
    GetScene().Backends().Provide<layers::DepthPlanes>(nullptr);
}

void SettingsManager::StartDemoLoad(bool onlyIntoEmpty) {
  // The newest demo request wins: one still waiting would add its file's layers as well.
  StopRoutine("LoadDemoFile");
  ++demoLoadsStarted;
  StartRoutine(LoadDemoFile(onlyIntoEmpty), "LoadDemoFile");
}

void SettingsManager::CancelPendingLoads() {
  StopRoutine("DownloadThemePackage");
  StopRoutine("LoadDemoFile");
}

void SettingsManager::SetGlobalVolume(float v) {
  _globalVolume = v;
  GetScene().GetPreferences().SetFloat("global_volume", v);
  Listener().SetVolume(v);
}

void SettingsManager::SetGlobalMute(bool v) {
  _globalMuted = v;
  GetScene().GetPreferences().SetInt("global_mute", v ? 1 : 0);
  Listener().SetPaused(v);
}

void SettingsManager::SetThemeUrl(std::string url) {
  _themeUrl = url;
  GetScene().GetPreferences().SetString("theme_url", url);
  // Overlapping downloads and demo loads could leave several files' layers in the container:
  // the newest address wins and what the older ones still had under way is cancelled.
  CancelPendingLoads();
  ++downloadsStarted;
  StartRoutine(DownloadThemePackage(std::move(url)), "DownloadThemePackage");
}

void SettingsManager::ClearThemeUrl() {
  _themeUrl.clear();
  GetScene().GetPreferences().SetString("theme_url", "");
  SetRemoteTheme(std::nullopt);
  OnThemePackageLoaded.Raise();
}

// The flag is derived from the package, so the two cannot disagree; nullopt clears both.
// RemoteTheme() hands out a pointer into _remoteTheme, so callers should not keep it across this
// call.
void SettingsManager::SetRemoteTheme(std::optional<ThemePackage> package) {
  _isRemoteTheme = package.has_value();
  _remoteTheme = std::move(package);
}

// The index comes from a switch and not from a cast, so a value outside the enumeration cannot
// reach past the five planes.
engine::GameObject* SettingsManager::GetDepthLayer(layers::DepthPosition pos) const {
  size_t k = 0;
  switch (pos) {
    case layers::DepthPosition::Top: k = 4; break;
    case layers::DepthPosition::UpperMiddle: k = 3; break;
    case layers::DepthPosition::Middle: k = 2; break;
    case layers::DepthPosition::LowerMiddle: k = 1; break;
    default: k = 0; break;
  }
  auto* plane = _layerPosiitons[k].get();
  if (!plane) base::LogError("Depth plane " + std::to_string(k) + " is not linked");
  return plane;
}

std::vector<std::string> SettingsManager::GetArguments() const {
  // A desktop program never runs inside a web page.
  return {};
}

std::vector<std::string> SettingsManager::ArgumentsFromPageAddress(const std::string& address,
                                                                   const std::string& pageHost) {
  // An empty host is refused first, as find would match it in every address. For a matching
  // address ending in ?a=1&b=2 the result is a, 1, b, 2; without a "?" the whole address is split.
  if (pageHost.empty() || address.find(pageHost) == std::string::npos) return {};
  auto q = address.find('?');
  std::string query = q == std::string::npos ? address : address.substr(q + 1);
  std::vector<std::string> out;
  std::string piece;
  for (char c : query) {
    if (c == '&' || c == '=') {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(piece);
  return out;
}

std::string SettingsManager::DecodeUrlString(const std::string& url) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string current = url;
  // Decoding repeats until nothing changes, so nested escapes are undone too: %2541 becomes %41
  // and then A. A percent sign without two hex digits after it stays as it is.
  for (;;) {
    std::string next;
    next.reserve(current.size());
    for (size_t i = 0; i < current.size(); ++i) {
      if (current[i] == '%' && i + 2 < current.size() && hex(current[i + 1]) >= 0 && hex(current[i + 2]) >= 0) {
        next += static_cast<char>(hex(current[i + 1]) * 16 + hex(current[i + 2]));
        i += 2;
      } else {
        next += current[i];
      }
    }
    if (next == current) return current;  // each pass shortens the text, so this ends
    current = std::move(next);
  }
}

}  // namespace strata::settings
