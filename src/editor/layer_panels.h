// What the four layer panels share, and their registration: the value text beside each
// two-handle slider, placing a control after another one, and RegisterLayerPanels, which links
// the panel template of every layer type for GetSettingsPrefab (the Audio and Spirals types make
// media layers, so they open the media panel). Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "editor/layer_values.h"

#include "engine/scene.h"
#include "layers/layer_manager.h"
#include "ui/widgets.h"

namespace strata::editor {

// The rows with each hook preceded by bringing the row's fields back inside their declared
// ranges (a non-finite number to its default), whatever value the control sent.
std::vector<PanelRow> KeptInDeclaredRanges(std::vector<PanelRow> rows);

enum class AmountUnit { Percent, Seconds, Plain };

// A label under the two-handle slider of `panel`'s row whose low field is `lowField`, showing the
// slider's two values ("10% - 80%", "5 s - 10 s"), kept up to date by a RangeSliderAmountText on
// the panel's object. Nothing when the panel has no such slider.
void ShowAmounts(LayerValues& panel, std::string_view lowField, AmountUnit unit);

// Moves `widget` (a child of `panel` or not yet) to the place right after `anchor`.
void PlaceAfter(ui::Panel& panel, const std::shared_ptr<ui::Widget>& widget, const ui::Widget& anchor);

// Makes and links the panel templates of the six layer types in `templates`.
void RegisterLayerPanels(engine::Scene& templates, layers::LayerManager& manager);

}  // namespace strata::editor
