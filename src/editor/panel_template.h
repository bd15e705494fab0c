// The settings panel template of a layer type: an object in the template store with a WidgetNode
// and a LayerValues kind on its root, linked as the layer manager's template of that type, which
// GetSettingsPrefab hands to the layer list. Scene assembly (app/) registers one per type.
#pragma once

#include <string>

#include "editor/layer_values.h"
#include "editor/widget_node.h"
#include "engine/scene.h"
#include "layers/layer_manager.h"

namespace strata::editor {

// Links `panel` as `manager`'s settings template of `type` (None has no template).
void SetSettingsPrefab(layers::LayerManager& manager, layers::LayerTypes type, engine::GameObject* panel);

// Makes the template of `type` with panel kind `Kind` in `templates` and links it. Returns the
// template's root, for a kind that wants more objects below it.
template <typename Kind = LayerValues>
engine::GameObject* RegisterPanelTemplate(engine::Scene& templates, layers::LayerManager& manager,
                                          layers::LayerTypes type) {
  auto typeName = EnumInfoFor(type).NameOf(static_cast<int>(type));
  auto* root = templates.CreateObject(std::string(typeName) + "Panel");
  root->AddComponent<WidgetNode>();
  root->AddComponent<Kind>();
  SetSettingsPrefab(manager, type, root);
  return root;
}

}  // namespace strata::editor
