/*
 * Describes the settings panel of a text layer and carries values between its controls and the
 * layer. Rows ties layer fields to controls and to the layer calls that make a change visible, and
 * BuildControls adds the folder field and the two colour pickers that no row covers. Colours
 * travel both ways by hand: UpdateFields copies them from the layer to the swatches, and the
 * picker events bring them back through UpdateColor. The pickers must therefore be built before
 * either of those steps runs, as both dereference them without a null check.
 */
#include "editor/text_layer_values.h"

#include "editor/colour_conversion.h"
#include "editor/folder_input_field.h"
#include "editor/layer_panels.h"

namespace strata::editor {

using layers::TextInputType;
using layers::TextLayer;

namespace {

// The panel's sliders for sizes, which the layer declares no range for: wide enough for the
// defaults (75 to 2000 by 20 to 500) on a 1920 x 1080 canvas.
constexpr float kMaxWidth = 2500;
constexpr float kMaxHeight = 1000;

}  // namespace

std::vector<PanelRow> TextLayerValues::Rows() const {
  // Rows() runs once, in this panel's own Awake: the hook belongs to this very panel.
  auto* self = const_cast<TextLayerValues*>(this);
  return KeptInDeclaredRanges({
      PanelRow::Choice("_textInputType", "Input", [self](layers::BaseLayer&) { self->UpdateView(); }),
      PanelRow::Text("_path", "Path", Then(&TextLayer::InitLayer)),
      PanelRow::Text("_inputText", "Text", OnLayer<TextLayer>([](TextLayer& l) {
                       // Loading comes first, so that playing works on the new input. Without a
                       // text container the layer is initialised instead of played.
                       l.LoadTexts();
                       if (l.TextContainer())
                         l.PlayText();
                       else
                         l.InitLayer();
                     })),
      PanelRow::Choice("_depthPos", "Depth", OnLayer<TextLayer>([](TextLayer& l) { l.UpdateDepth(l._depthPos); })),
      PanelRow::Choice("_textPresentationType", "Presentation", OnLayer<TextLayer>([](TextLayer& l) {
                         l.LoadTexts();
                         l.PlayText();
                       })),
      PanelRow::Choice("_lineOrder", "Line order", OnLayer<TextLayer>([](TextLayer& l) {
                         l.LoadTexts();
                         l.PlayText();
                       })),
      PanelRow::Range("_minOpacity", "_maxOpacity", "Opacity", Then(&TextLayer::UpdateOpacityAll)),
      PanelRow::Range("_minDuration", "_maxDuration", "Duration"),
      PanelRow::Slider("_concurrentTexts", "Number of texts", OnLayer<TextLayer>([](TextLayer& l) {
                         // A new count only adjusts the text objects when a container exists;
                         // otherwise the layer goes through its full initialisation.
                         if (l.TextContainer())
                           l.UpdateTextObjectCount();
                         else
                           l.InitLayer();
                       })),
      PanelRow::Range("minWidth", "maxWidth", "Width").Shown(0, kMaxWidth),
      PanelRow::Range("minHeight", "maxHeight", "Height").Shown(0, kMaxHeight),
  });
}

void TextLayerValues::BuildControls() {
  auto& controls = Controls();
  if (auto* area = TextAreaField()) area->SetMultiline(true);
  auto* selector = Object().AddComponent<FolderInputField>();
  // The folder field works on the path row's own widget, so both refer to one input field.
  selector->_textField = RowWidgetPtr<ui::InputField>("_path");
  _pathSelector = engine::Ref<FolderInputField>(selector);
  // The names here match the first field of each Range row in Rows().
  ShowAmounts(*this, "_minOpacity", AmountUnit::Percent);
  ShowAmounts(*this, "_minDuration", AmountUnit::Seconds);
  ShowAmounts(*this, "minWidth", AmountUnit::Plain);
  ShowAmounts(*this, "minHeight", AmountUnit::Plain);

  _textColorPreview = controls.Make<ui::ColorPicker>("Text colour");
  _textOutlinePreview = controls.Make<ui::ColorPicker>("Outline colour");
}

void TextLayerValues::UpdateView() {
  auto* layer = LayerAs<TextLayer>();
  if (!layer) return;
  auto* area = TextAreaField();
  auto* path = PathField();
  auto* selector = _pathSelector.get();
  // The text area and the path row exclude each other: each call shows one and hides the other.
  // SpecificFile, for example, hides the area, shows the path and limits picking to files.
  auto show = [&](bool areaShown, engine::PickMode mode) {
    if (selector) selector->_pickMode = mode;
    if (area) area->SetVisible(areaShown);
    if (path) path->SetVisible(!areaShown);
  };
  switch (layer->_textInputType) {
    case TextInputType::TextArea: show(true, engine::PickMode::FilesAndFolders); break;
    case TextInputType::RandomFileInFolder: show(false, engine::PickMode::Folders); break;
    case TextInputType::SpecificFile: show(false, engine::PickMode::Files); break;
    case TextInputType::None: break;
  }
}

bool TextLayerValues::UpdateFields() {
  auto* layer = LayerAs<TextLayer>();
  if (!layer) return false;
  // When the base reports false, the swatches keep their colours and the caller gets the same
  // answer.
  if (!LayerValues::UpdateFields()) return false;
  // What the swatches show, and so where the pickers open.
  _textColorPreview->SetColorWithoutNotify(ToRgba(layer->_textColor));
  // Set without notice, because a change event would run UpdateColor and write the colour back
  // with alpha 1 merely because the panel was filled.
  _textOutlinePreview->SetColorWithoutNotify(ToRgba(layer->_outlineColor));
  return true;
}

void TextLayerValues::CreateEventHandlers() {
  LayerValues::CreateEventHandlers();
  // A picker reports the colour it opens at, and then every colour chosen.
  for (auto [picker, field] : {std::pair{_textColorPreview.get(), &TextLayer::_textColor},
                               std::pair{_textOutlinePreview.get(), &TextLayer::_outlineColor}}) {
    // The open event carries no colour, so the handler reads it from the picker; the change event
    // passes it along.
    Listen(picker->OnOpen, [this, picker, field] { UpdateColor(field, picker->Color()); });
    Listen(picker->OnValueChanged, [this, field](const ui::Rgba& c) { UpdateColor(field, c); });
  }
}

void TextLayerValues::UpdateColor(engine::Color TextLayer::*field, const ui::Rgba& picked) {
  auto* layer = LayerAs<TextLayer>();
  if (!layer) return;
  // The picked alpha is dropped: (0.2, 0.4, 0.6, 0.3) is stored as (0.2, 0.4, 0.6, 1).
  const ui::Rgba c = ui::ColorPicker::Clamp({picked.r, picked.g, picked.b, 1});
  layer->*field = ToColor(c);
  layer->UpdateTextColors();
  // Runs after the colours, since the colour just stored is opaque and carries no opacity of its
  // own.
  layer->UpdateOpacityAll();
}

}  // namespace strata::editor
