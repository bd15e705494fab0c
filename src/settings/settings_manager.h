// SettingsManager: the single settings component of the main scene. Global volume and mute,
// the theme folder, the remote theme package address, the five depth planes, and the layer
// manager beside it. Everything it keeps across runs is a preference key.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/scene.h"
#include "layers/depth_planes.h"
#include "layers/layer_types.h"
#include "settings/theme_package.h"

namespace strata::engine {
class AudioListener;
}
namespace strata::layers {
class LayerManager;
}

namespace strata::settings {

class SettingsManager : public engine::Component, public layers::DepthPlanes {
  STRATA_COMPONENT(SettingsManager)
 public:
  // The stored instance; with none (or a destroyed one), a bare one on a new object.
  static SettingsManager* GetInstance();
  static layers::LayerManager* GetLayerManager();
  static void ToggleMute();
  // _globalVolume × volume, clamped to 0..1.
  static float GetGlobalVolume(float volume);

  layers::LayerManager* LayerManager() const;
  float GetGlobalVolume() const { return _globalVolume; }
  void SetGlobalVolume(float v);
  bool GetGlobalMute() const { return _globalMuted; }
  void SetGlobalMute(bool v);
  const std::string& GetFullPath() const { return _fullPath; }
  void SetFullPath(std::string fullPath) { _fullPath = std::move(fullPath); }
  const std::string& GetThemeUrl() const { return _themeUrl; }
  void SetThemeUrl(std::string url);
  void ClearThemeUrl();
  const std::string& GetTheme() const { return _theme; }
  bool IsRemoteTheme() const { return _isRemoteTheme; }
  const ThemePackage* RemoteTheme() const { return _remoteTheme ? &*_remoteTheme : nullptr; }

  // The parent object of a depth plane; nullptr (with an error line) when that plane is not
  // linked. Values outside the enumeration give the bottom plane.
  engine::GameObject* GetDepthLayer(layers::DepthPosition pos) const override;

  // Inside a web page whose address holds the page host: the query split at "&" and "=";
  // on this platform there is no page, so the list is empty.
  std::vector<std::string> GetArguments() const;
  static std::vector<std::string> ArgumentsFromPageAddress(const std::string& address,
                                                           const std::string& pageHost);
  static std::string DecodeUrlString(const std::string& url);

  engine::Event<> OnThemePackageLoaded;

  // Scene data.
  std::string _theme;
  std::string _themeUrl;
  std::array<engine::Ref<engine::GameObject>, 5> _layerPosiitons;  // 0: bottom .. 4: top
  std::string _fullPath;
  std::string pageHost = "strata.invalid";  // the web page host GetArguments looks for

  // Themes (settings_themes.cpp).
  static std::vector<std::string> GetThemeList(bool fullPath = false);
  bool ThemeExists(const std::string& themeName) const;
  std::string GetThemeDir(const std::string& path) const;
  std::string GetThemeDir(const std::string& theme, const std::string& path) const;
  static std::vector<std::string> GetFiles(const std::string& path);
  static std::vector<std::string> GetFolders(const std::string& path);
  std::vector<std::string> GetThemeFiles(const std::string& theme, const std::string& mediaType) const;
  static bool IsFileOfType(const std::string& filename, const std::string& mediaType);

  // The program's own wait before the start-up demo appears; tests shorten nothing.
  static constexpr double kDemoDelaySeconds = 5.0;
  int downloadsStarted = 0;
  int demoLoadsStarted = 0;
  // Counts user loads: a download that began before the latest one no longer replaces layers.
  int layerSetSerial = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // For the theme download: store or clear the loaded package together with the flag.
  void SetRemoteTheme(std::optional<ThemePackage> package);
  // Starts the demo load routine on this component. `onlyIntoEmpty`: after a failed download the
  // demo must not replace layers the user already has.
  void StartDemoLoad(bool onlyIntoEmpty = false);
  // Stops the theme downloads and demo loads under way (the newest request wins).
  void CancelPendingLoads();

 private:
  engine::AudioListener& Listener() const;
  engine::Routine DownloadThemePackage(std::string url);
  engine::Routine LoadDemoFile(bool onlyIntoEmpty);

  float _globalVolume = 1.0f;
  bool _globalMuted = false;
  std::optional<ThemePackage> _remoteTheme;
  bool _isRemoteTheme = false;
};

}  // namespace strata::settings
