// SettingsManager: the start-up demo load, from the theme folder's "Saves/demo.es3" or from a
// loaded remote package's base address.
#include <filesystem>

#include "base/log.h"
#include "layers/layer_manager.h"
#include "net/get_with_cap.h"
#include "net/http_client.h"
#include "settings/layer_list_view.h"
#include "settings/layer_set_loads.h"
#include "settings/settings_manager.h"

namespace strata::settings {

namespace {
constexpr std::size_t kMaxRemoteDemoBytes = 64u << 20;
}

engine::Routine SettingsManager::LoadDemoFile(bool onlyIntoEmpty) {
  co_await engine::WaitSeconds(kDemoDelaySeconds);
  auto& scene = GetScene();
  std::string source;  // the file or address, for the log
  base::Result<LayerSetData> data = base::Fail("");
  bool local = !(_isRemoteTheme && _remoteTheme);

  if (local) {
    source = (std::filesystem::path(_fullPath) / "Saves" / "demo.es3").string();
    std::error_code ec;
    if (!std::filesystem::exists(source, ec)) {
      base::LogInfo("Local demo file not found: " + source);
      co_return;
    }
    base::LogInfo("Loading local demo file: " + source);
  } else {
    source = ThemePackageAddresses(_themeUrl).base + "Saves/demo.es3";
    base::LogInfo("Attempting to load remote demo file: " + base::RedactUrl(source));
    auto* client = scene.Backends().Find<net::HttpClient>();
    if (!client) {
      base::LogInfo("Remote demo file not found or couldn't be loaded: " + base::RedactUrl(source));
      co_return;
    }
    // Released with this routine, stopped or not.
    net::GetWithCap fetch(*client, source, kMaxRemoteDemoBytes);
    auto request = co_await fetch;
    if (!request->Succeeded()) {
      base::LogInfo("Remote demo file not found or couldn't be loaded: " + base::RedactUrl(source));
      co_return;
    }
    base::LogInfo("Remote demo file found, loading...");
    // Parsed straight from the reply: no copy of the download lands in a shared folder.
    data = ParseLayerSet(request->Text(), LayerSetTypes());
  }

  auto* container = scene.FindWithTag("LayerContainer");
  if (!container) co_return;
  if (onlyIntoEmpty && container->ChildCount() > 0) {
    base::LogInfo("Keeping the current layers; the demo is not loaded over them");
    co_return;
  }
  if (local) data = ReadLayerSetFile(source, LayerSetTypes());
  // A file that does not check out replaces nothing.
  if (!data) {
    LogLoadFailure(local ? source : base::RedactUrl(source), data.error());
    co_return;
  }
  engine::Ref<engine::GameObject> containerRef(container);
  ClearLayers(scene, container);
  co_await engine::WaitSeconds(0.2);
  if (!containerRef) co_return;
  InstantiateLayerSet(*data, scene, *containerRef);
  // A demo saved by the program stores its folders relative to its own file.
  if (local) ConvertMediaFoldersToAbsolute(*containerRef, source);
  else DropPathsOutsideTheThemeFolder(*containerRef, _fullPath);
  auto* manager = LayerManager();
  if (manager) manager->RegisterLoadedLayers();
  // Nothing of the demo shows or plays before the enable-all sequence switches it on.
  SwitchOffLoadedLayers(*containerRef);
  RefreshLayerList(scene);
  if (!manager) co_return;
  engine::Ref<layers::LayerManager> managerRef(manager);
  co_await engine::WaitSeconds(0.5);
  if (managerRef) managerRef->EnableAllLayers();
}

}  // namespace strata::settings
