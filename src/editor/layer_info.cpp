#include "editor/layer_info.h"

#include "base/log.h"
#include "editor/layer_manager_values.h"
#include "editor/small_widgets.h"
#include "editor/widget_node.h"
#include "layers/layer_manager.h"
#include "settings/settings_manager.h"

namespace strata::editor {

void LayerInfo::Awake() {
  auto& panel = WidgetNode::PanelOf(Object());
  // Icon buttons first: names of any length then end the line instead of pushing them out.
  struct IconButton {
    std::shared_ptr<ui::Button>* button;
    const char* icon;
    const char* tip;
  };
  const IconButton icons[] = {{&_editBtn, "\u270E", "Edit this layer's settings"},
                        {&_toggleVisibilityBtn, "\u25C9", "Visibility"},
                        {&_deleteBtn, "\u2715", "Delete this layer"},
                        {&_duplicateBtn, "\u2750", "Duplicate this layer"}};
  for (const auto& s : icons) {
    *s.button = panel.Make<ui::Button>(s.icon);
    (*s.button)->SetSameLine(s.button != &_editBtn);
  }
  _title = panel.Make<ui::Label>("");
  _title->SetSameLine(true);
  // The icons do not say what they do: each tells it in a tip floating below it while the
  // pointer is on it (floating, so the rows never move under the pointer).
  for (const auto& s : icons) {
    auto tip = panel.Make<ui::TipBox>(s.tip);
    tip->SetAnchor(*s.button);
    tip->SetVisible(false);
    auto* toolTip = Object().AddComponent<ToolTip>();
    toolTip->element = *s.button;
    toolTip->gmo_toolTip = tip;
  }
  // Listening from the row's creation, not from its start one frame later: the row is drawn,
  // and can be clicked, in the frame the rebuild made it.
  engine::Ref<LayerInfo> self(this);
  auto attach = [&](ui::Button& button, void (LayerInfo::*handler)()) {
    button.OnClick.Subscribe([self, handler] {
      if (auto* row = self.get()) (row->*handler)();
    });
  };
  attach(*_editBtn, &LayerInfo::EditButtonClicked);
  attach(*_toggleVisibilityBtn, &LayerInfo::VisibilityButtonClicked);
  attach(*_deleteBtn, &LayerInfo::DeleteButtonClicked);
  attach(*_duplicateBtn, &LayerInfo::DuplicateButtonClicked);
}

void LayerInfo::SetBaseLayer(layers::BaseLayer* bl) {
  _layer = engine::Ref<layers::BaseLayer>(bl);
  _title->SetText(bl ? bl->GetLayerName() : std::string());
}

void LayerInfo::SetLayerManagerValues(LayerManagerValues* lmv) {
  _layerManagerValues = engine::Ref<LayerManagerValues>(lmv);
}

void LayerInfo::EditButtonClicked() {
  auto* layer = _layer.get();
  auto* host = _layerManagerValues.get();
  auto* manager = settings::SettingsManager::GetLayerManager();
  if (!layer || !host || !manager) return;
  host->OpenPanelOn(manager->GetSettingsPrefab(layer->GetLayerType()), layer);
}

void LayerInfo::VisibilityButtonClicked() {
  if (auto* layer = _layer.get()) base::LogInfo("Visibility button Clicked for " + layer->GetLayerName());
}

void LayerInfo::DeleteButtonClicked() {
  auto* layer = _layer.get();
  auto* host = _layerManagerValues.get();
  if (!layer || !host) return;
  base::LogInfo("Delete button Clicked for " + layer->GetLayerName());
  host->ClearRightPane();
  GetScene().Destroy(&layer->Object());
  host->ReloadLeftBar();
}

void LayerInfo::DuplicateButtonClicked() {
  auto* layer = _layer.get();
  auto* manager = settings::SettingsManager::GetLayerManager();
  if (!layer || !manager) return;
  auto* copy = manager->DuplicateLayer(layer);
  if (!copy) return;
  copy->SetLayerEnabled(false);
  auto* host = LayerManagerValues::Find(GetScene());
  if (!host) return;
  host->ReloadLeftBar();
  host->OpenPanelOn(manager->GetSettingsPrefab(copy->GetLayerType()), copy);
}

}  // namespace strata::editor
