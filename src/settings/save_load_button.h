// SaveLoadButton: a button of the main scene that saves the layer set to a file or loads one
// back, through the in-app file browser's dialogs (found among the scene's backends).
#pragma once

#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/scene.h"
#include "settings/layer_set_file.h"

namespace strata::settings {

class SaveLoadButton : public engine::Component {
  STRATA_COMPONENT(SaveLoadButton)
 public:
  static constexpr const char* LAST_SAVE_PATH_KEY = "last_save_path";
  static constexpr const char* LAST_LOAD_PATH_KEY = "last_load_path";

  bool _isSave = true;  // scene data: true saves, false loads

  void SaveFileSelected(const std::vector<std::string>& paths);
  void LoadFileSelected(const std::vector<std::string>& paths);
  static void ClearLayers(engine::GameObject* go);

  void Start() override;

 private:
  void ClickButton();
  std::string ThemeFolder() const;
  void RememberFolderOf(const char* key, const std::string& path);
  engine::Routine DoLoadData(std::string path, LayerSetData data);

  engine::Ref<engine::Button> _button;
};

}  // namespace strata::settings
