// TextLayerValues: the settings panel of a text layer. It shows the one input row the layer's
// text source needs (the text area, or the path with its folder field, whose pick mode follows
// the input type), the lists, the four ranges, the count slider and two colour swatches, each
// opening an HSV picker. A change writes the layer's fields and calls what must show at once; the
// input type only switches the rows (the layer takes it up at its next load), and the duration,
// width and height ranges act from the next refresh. Opening a colour picker writes the colour
// it opens at, opaque, into the layer at once. Main thread only.
#pragma once

#include <memory>

#include "editor/layer_values.h"
#include "layers/text_layer.h"

namespace strata::editor {

class FolderInputField;

class TextLayerValues : public LayerValues {
  STRATA_COMPONENT(TextLayerValues)
 public:
  // Each shows its colour as a swatch; a tap opens its HSV picker at that colour.
  ui::ColorPicker& TextColorPicker() { return *_textColorPreview; }
  ui::ColorPicker& OutlineColorPicker() { return *_textOutlinePreview; }
  ui::InputField* PathField() const { return RowWidget<ui::InputField>("_path"); }
  ui::InputField* TextAreaField() const { return RowWidget<ui::InputField>("_inputText"); }
  FolderInputField* PathSelector() const { return _pathSelector.get(); }

  void Start() override { UpdateView(); }

 protected:
  const engine::FieldTable* LayerFields() const override { return &FieldsOf<layers::TextLayer>(); }
  std::vector<PanelRow> Rows() const override;
  void BuildControls() override;
  bool UpdateFields() override;
  void CreateEventHandlers() override;

 private:
  // The input rows and the pick mode for the layer's input type; None leaves them as they are.
  void UpdateView();
  void UpdateColor(engine::Color layers::TextLayer::*field, const ui::Rgba& picked);

  std::shared_ptr<ui::ColorPicker> _textColorPreview;
  std::shared_ptr<ui::ColorPicker> _textOutlinePreview;
  engine::Ref<FolderInputField> _pathSelector;
};

}  // namespace strata::editor
