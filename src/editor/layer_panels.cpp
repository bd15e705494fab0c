/*
 * Helpers that adjust a panel's rows and widgets around what LayerValues builds, plus the table
 * tying layer types to panel kinds. KeptInDeclaredRanges works on row data before the controls
 * exist, while ShowAmounts needs the finished slider and uses PlaceAfter to put its label in the
 * panel.
 */
#include "editor/layer_panels.h"

#include <vector>

#include "editor/binural_layer_values.h"
#include "editor/media_layer_values.h"
#include "editor/metronome_layer_values.h"
#include "editor/panel_template.h"
#include "editor/small_widgets.h"
#include "editor/text_layer_values.h"

namespace strata::editor {

std::vector<PanelRow> KeptInDeclaredRanges(std::vector<PanelRow> rows) {
  for (auto& row : rows) {
    if (row.fields.empty()) continue;
    // WriteRow calls the hook after setting the fields, so the clamp corrects the stored value and
    // the original hook sees only the corrected one. With a declared range of 0 to 1, a control
    // sending 1.5 leaves 1 in the field. The control itself is not moved.
    row.then = [fields = row.fields, then = std::move(row.then)](layers::BaseLayer& layer) {
      for (const auto& field : fields) engine::ClampToDeclaredRanges(layer, {std::string_view(field)});
      if (then) then(layer);
    };
  }
  return rows;
}

void ShowAmounts(LayerValues& panel, std::string_view lowField, AmountUnit unit) {
  // The rows must already be built, as they are when BuildControls runs. The lookup compares only
  // the first field of a row, so the name of the high field finds nothing.
  auto slider = panel.RowWidgetPtr<ui::RangeSlider>(lowField);
  if (!slider) return;
  // On the line below the slider: beside it, a long caption would push the values out of a
  // narrow side panel.
  auto label = std::make_shared<ui::Label>("");
  PlaceAfter(panel.Controls(), label, *slider);
  auto* amounts = panel.Object().AddComponent<RangeSliderAmountText>();
  amounts->slider = slider;
  amounts->text = label;
  amounts->percentage = unit == AmountUnit::Percent;
  amounts->WholeNumber = unit != AmountUnit::Seconds;
  amounts->Suffix = unit == AmountUnit::Percent ? "%" : unit == AmountUnit::Seconds ? " s" : "";
}

void PlaceAfter(ui::Panel& panel, const std::shared_ptr<ui::Widget>& widget, const ui::Widget& anchor) {
  // The new order is collected first because AddChild changes the very list being read. With
  // children A, B, C, placing C after A collects A, C, B.
  std::vector<std::shared_ptr<ui::Widget>> order;
  bool placed = false;
  for (const auto& child : panel.Children()) {
    if (child == widget) continue;
    order.push_back(child);
    if (child.get() == &anchor) {
      order.push_back(widget);
      placed = true;
    }
  }
  // An anchor that is not in the panel sends the widget to the end.
  if (!placed) order.push_back(widget);
  // Appending moves a child to the end: appending all in the new order leaves that order.
  for (const auto& child : order) panel.AddChild(child);
}

void RegisterLayerPanels(engine::Scene& templates, layers::LayerManager& manager) {
  using layers::LayerTypes;
  // Templates are looked up by layer type, not by panel class, so types sharing a kind each need
  // their own registration.
  RegisterPanelTemplate<MediaLayerValues>(templates, manager, LayerTypes::Media);
  RegisterPanelTemplate<MediaLayerValues>(templates, manager, LayerTypes::Audio);
  RegisterPanelTemplate<MediaLayerValues>(templates, manager, LayerTypes::Spirals);
  RegisterPanelTemplate<BinuralLayerValues>(templates, manager, LayerTypes::Binaural);
  RegisterPanelTemplate<TextLayerValues>(templates, manager, LayerTypes::Texts);
  RegisterPanelTemplate<MetronomeLayerValues>(templates, manager, LayerTypes::Metronome);
}

}  // namespace strata::editor
