#include "editor/folder_input_field.h"

#include <filesystem>

#include "base/log.h"
#include "engine/preferences.h"
#include "settings/file_path_util.h"
#include "settings/settings_manager.h"

namespace strata::editor {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

void FolderInputField::Start() {
  auto field = _textField.lock();
  if (!field) {
    base::LogWarning("A folder field on '" + Object().Name() + "' has no text input");
    return;
  }
  engine::Ref<FolderInputField> self(this);
  selectSubscription_ = field->OnSelect.Subscribe([self](const std::string&) {
    if (self) self->SelectField();
  });
  auto& prefs = GetScene().GetPreferences();
  auto themes = settings::FilePathUtil::GetLocalFolder("Themes");
  _currentPath = prefs.GetString("theme_folder", themes ? *themes : std::string());
  // Raises the input's value-changed notification; the panel listens only after its fill.
  field->SetText(_currentPath);
  if (!prefs.HasKey(LAST_BROWSER_PATH_KEY)) prefs.SetString(LAST_BROWSER_PATH_KEY, settings::FilePathUtil::DataPath());
}

void FolderInputField::OnDestroy() {
  if (auto field = _textField.lock()) field->OnSelect.Unsubscribe(selectSubscription_);
}

void FolderInputField::SelectField() {
  auto& prefs = GetScene().GetPreferences();
  std::string folder = prefs.GetString(LAST_BROWSER_PATH_KEY, _currentPath);
  if (!IsFolder(folder)) folder = settings::FilePathUtil::DataPath();
  engine::FileDialogRequest request;
  request.pickMode = _pickMode;
  request.multiple = false;
  request.initialFolder = folder;
  request.initialFileName = kInitialFileName;
  request.title = "Select";
  request.buttonText = "Select";
  auto* dialog = GetScene().Backends().Find<engine::FileDialog>();
  if (!dialog) {
    base::LogError("No file browser to open");
    return;
  }
  engine::Ref<FolderInputField> self(this);
  dialog->Show(
      request,
      [self](std::vector<std::string> paths) {
        if (self) self->OnChangeValue(paths);
      },
      {});
}

void FolderInputField::OnChangeValue(const std::vector<std::string>& path) {
  if (path.empty() || path.front().empty()) return;
  const std::string& first = path.front();
  // The owning panel learns of the pick through the input's value-changed notification.
  if (auto field = _textField.lock()) field->SetText(first);
  _currentPath = first;
  auto& prefs = GetScene().GetPreferences();
  // A picked folder leaves its parent as the next starting point.
  fs::path picked(first);
  if (!picked.has_filename()) picked = picked.parent_path();  // "Media/Beach/" is Beach too
  const std::string parent = picked.parent_path().string();
  if (IsFolder(parent)) {
    prefs.SetString(LAST_BROWSER_PATH_KEY, parent);
    prefs.Save();
  }
  if (_updateThemeFolder) {
    prefs.SetString("theme_folder", first);
    if (auto* settings = settings::SettingsManager::GetInstance()) settings->SetFullPath(first);
  }
}

}  // namespace strata::editor
