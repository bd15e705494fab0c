// TextLayerValues: the settings panel of a text layer. It shows the one input row the layer's
// text source needs (the text area, or the path with its folder field, whose pick mode follows
// the input type), the lists, the four ranges, the count slider and two colour swatches, each
// opening an HSV picker. A change writes the layer's fields and calls what must show at once; the
// input type only switches the rows (the layer takes it up at its next load), and the duration,
// width and height ranges act from the next refresh. Main thread only.
#pragma once

#include <memory>

#include "editor/layer_values.h"
#include "layers/text_layer.h"

namespace strata::editor {

class FolderInputField;

class TextLayerValues : public LayerValues {
  STRATA_COMPONENT(TextLayerValues)
 public:
  // Shown while the picture's picker is closed; a tap opens the picker at the swatch's colour.
  ui::ColorSwatch& TextColorSwatch() { return *_textColorPreview; }
  ui::ColorSwatch& OutlineColorSwatch() { return *_textOutlinePreview; }
  ui::ColorPicker& TextColorPicker() { return *_textColorPicker; }
  ui::ColorPicker& OutlineColorPicker() { return *_textOutlineColorPicker; }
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
  void OpenPicker(ui::ColorSwatch& swatch, ui::ColorPicker& picker);
  void UpdateColor(engine::Color layers::TextLayer::*field, ui::ColorSwatch& swatch, const ui::Rgba& picked);

  std::shared_ptr<ui::ColorSwatch> _textColorPreview;
  std::shared_ptr<ui::ColorPicker> _textColorPicker;
  std::shared_ptr<ui::ColorSwatch> _textOutlinePreview;
  std::shared_ptr<ui::ColorPicker> _textOutlineColorPicker;
  engine::Ref<FolderInputField> _pathSelector;
  layers::TextLayer* _layer = nullptr;  // set at the start of the view update, the fill and the listening
};

}  // namespace strata::editor
