// FolderInputField sits on a text input that holds a path: selecting the input opens the in-app
// file browser, and the pick becomes the input's text, which the owning panel reads through its
// own change listener. One field, marked with _updateThemeFolder, also sets the theme folder.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/file_dialog.h"
#include "engine/scene.h"
#include "ui/widgets.h"

namespace strata::editor {

class FolderInputField : public engine::Component {
  STRATA_COMPONENT(FolderInputField)
 public:
  static constexpr const char* LAST_BROWSER_PATH_KEY = "last_browser_path";
  static constexpr const char* kInitialFileName = "Select A Folder of Images, Videos, or Audio Files";

  // The text input this field serves; its owner hands it over before Start (controls are
  // widgets of their panel, not scene objects of their own).
  std::weak_ptr<ui::InputField> _textField;
  std::string _currentPath;
  engine::PickMode _pickMode = engine::PickMode::Folders;
  bool _updateThemeFolder = false;

  void Start() override;
  void OnDestroy() override;

  // For tests: what the text input's select notification and a pick do.
  void SelectField();
  void OnChangeValue(const std::vector<std::string>& path);

 private:
  int selectSubscription_ = 0;
};

}  // namespace strata::editor
