#include "settings/save_load_button.h"

#include <filesystem>

#include "base/log.h"
#include "engine/file_dialog.h"
#include "engine/preferences.h"
#include "layers/layer_manager.h"
#include "layers/media_layer.h"
#include "layers/text_layer.h"
#include "settings/file_path_util.h"
#include "settings/layer_list_view.h"
#include "settings/layer_set_loads.h"
#include "settings/settings_manager.h"

namespace strata::settings {

namespace fs = std::filesystem;

namespace {

// The folder part of a path, when it is not empty and exists.
std::string ExistingFolderOf(const std::string& path) {
  auto folder = fs::path(path).parent_path().string();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return {};
  return folder;
}

}  // namespace

// The chosen file's folder becomes the dialog's next start, flushed at once; an empty or
// missing folder leaves the preference as it was.
void SaveLoadButton::RememberFolderOf(const char* key, const std::string& path) {
  auto folder = ExistingFolderOf(path);
  if (folder.empty()) return;
  auto& prefs = GetScene().GetPreferences();
  prefs.SetString(key, folder);
  prefs.Save();
}

std::string SaveLoadButton::ThemeFolder() const {
  auto folder = FilePathUtil::GetLocalFolder("Themes");
  return GetScene().GetPreferences().GetString("theme_folder", folder ? *folder : std::string());
}

void SaveLoadButton::Start() {
  if (auto* button = Object().GetComponent<engine::Button>()) {
    _button = engine::Ref<engine::Button>(button);
    button->onClick.Subscribe([this] { ClickButton(); });
  }
  auto& prefs = GetScene().GetPreferences();
  const std::string f = ThemeFolder();
  if (!prefs.HasKey(LAST_SAVE_PATH_KEY)) prefs.SetString(LAST_SAVE_PATH_KEY, f + "/Saves/");
  if (!prefs.HasKey(LAST_LOAD_PATH_KEY)) prefs.SetString(LAST_LOAD_PATH_KEY, f + "/Saves");
}

void SaveLoadButton::ClickButton() {
  auto& prefs = GetScene().GetPreferences();
  const std::string f = ThemeFolder();
  engine::FileDialogRequest request;
  request.save = _isSave;
  std::string folder = _isSave ? prefs.GetString(LAST_SAVE_PATH_KEY, f + "/Saves/")
                               : prefs.GetString(LAST_LOAD_PATH_KEY, f + "/Saves");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    folder = _isSave ? f + "/Saves/" : f + "/Saves";
    fs::create_directories(folder, ec);
    if (ec) {
      base::LogError("Could not create the folder '" + folder + "': " + ec.message());
      return;
    }
  }
  request.initialFolder = folder;
  request.initialFileName = _isSave ? "save_file.es3" : "";
  request.title = _isSave ? "Save Layers" : "Select Save File";
  request.buttonText = _isSave ? "Save" : "Load";
  auto* dialog = GetScene().Backends().Find<engine::FileDialog>();
  if (!dialog) {
    base::LogError("No file browser to open");
    return;
  }
  engine::Ref<SaveLoadButton> self(this);
  dialog->Show(
      request,
      [self](std::vector<std::string> paths) {
        if (!self) return;
        if (self->_isSave)
          self->SaveFileSelected(paths);
        else
          self->LoadFileSelected(paths);
      },
      [] {});
}

void SaveLoadButton::SaveFileSelected(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const std::string p = paths.front();
  RememberFolderOf(LAST_SAVE_PATH_KEY, p);
  auto* container = GetScene().FindWithTag("LayerContainer");
  if (!container) return;
  ConvertMediaFoldersToRelative(*container, p);
  auto saved = SaveLayerContainer(*container, p);
  // In every case the running layers get their absolute folders back.
  ConvertMediaFoldersToAbsolute(*container, p);
  if (!saved) base::LogError("Could not save layer set '" + p + "': " + saved.error());
}

void SaveLoadButton::LoadFileSelected(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const std::string p = paths.front();
  RememberFolderOf(LAST_LOAD_PATH_KEY, p);
  auto* container = GetScene().FindWithTag("LayerContainer");
  if (!container) return;
  // Read and check the whole file first: a bad one leaves the current layer set as it is.
  auto data = ReadLayerSetFile(p, LayerSetTypes());
  if (!data) {
    LogLoadFailure(p, data.error());
    return;
  }
  // The newest request wins: a demo load still waiting must not replace what the user chose.
  if (auto* settings = SettingsManager::GetInstance()) {
    ++settings->layerSetSerial;
    settings->StopRoutine("LoadDemoFile");
  }
  StopRoutine("DoLoadData");
  ClearLayers(container);
  StartRoutine(DoLoadData(p, std::move(*data)), "DoLoadData");
}

void SaveLoadButton::ClearLayers(engine::GameObject* go) {
  if (go) settings::ClearLayers(go->GetScene(), go);
}

engine::Routine SaveLoadButton::DoLoadData(std::string path, LayerSetData data) {
  co_await engine::WaitSeconds(0.2);
  auto& scene = GetScene();
  auto* container = scene.FindWithTag("LayerContainer");
  if (!container) co_return;
  InstantiateLayerSet(data, scene, *container);
  auto* manager = scene.FindObjectOfType<layers::LayerManager>();
  if (!manager) {
    RefreshLayerList(scene);
    co_return;
  }
  engine::Ref<layers::LayerManager> managerRef(manager);
  manager->RegisterLoadedLayers();
  for (auto* media : container->GetComponentsInChildren<layers::MediaLayer>(true)) {
    media->ConvertToAbsolutePaths(path);
    if (media->Object().ActiveSelf()) media->LoadImages();
  }
  // Nothing of a loaded layer shows or plays until the enable-all sequence switches it on: a
  // layer switched on here would show its first item for a second and then go off again.
  SwitchOffLoadedLayers(*container);
  for (auto* layer : manager->GetAllLayers())
    if (auto* text = dynamic_cast<layers::TextLayer*>(layer)) text->LoadTexts();
  co_await engine::WaitSeconds(1.0);
  if (!managerRef) co_return;
  managerRef->EnableAllLayers();
  RefreshLayerList(scene);
}

}  // namespace strata::settings
