// MediaLayerValues: the settings panel of a media layer (and of the Audio and Spirals types,
// which make media layers). Its rows are the layer's settings in the order the panel fills them;
// each change writes the fields and then calls what must show at once (a new opacity, the depth
// plane, the fitting, the spiral material), while the display time, the volume range and the
// sound switch act from the layer's next item. The path field carries a folder field that picks
// files or folders; a picked file sets the folder that holds it. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "editor/layer_values.h"
#include "layers/media_layer.h"

namespace strata::editor {

class FolderInputField;

class MediaLayerValues : public LayerValues {
  STRATA_COMPONENT(MediaLayerValues)
 public:
  // What the path field writes for `text`: the folder that holds it when it names an existing
  // file with an extension, else the text as typed (content URIs and web addresses too).
  static std::string MediaFolderFor(const std::string& text);

  ui::InputField* PathField() const { return RowWidget<ui::InputField>("_mediaPath"); }
  FolderInputField* PathSelector() const { return _mediaPathSelector.get(); }

 protected:
  const engine::FieldTable* LayerFields() const override { return &FieldsOf<layers::MediaLayer>(); }
  std::vector<PanelRow> Rows() const override;
  void BuildControls() override;
  bool UpdateFields() override;
  void CreateEventHandlers() override;

 private:
  engine::Ref<FolderInputField> _mediaPathSelector;
};

}  // namespace strata::editor
