#include "editor/add_layer_button.h"

#include "base/log.h"
#include "editor/layer_manager_values.h"
#include "editor/widget_node.h"
#include "layers/layer_manager.h"
#include "settings/settings_manager.h"

namespace strata::editor {

namespace {
std::string KindName(layers::LayerTypes type) {
  return std::string(EnumInfoFor(type).NameOf(static_cast<int>(type)));
}
}  // namespace

const engine::FieldTable& AddLayerButton::Fields() const {
  static const engine::FieldTable table =
      engine::FieldTableBuilder<AddLayerButton>()
          .Field("_ltype", &AddLayerButton::_ltype, engine::Persist::SceneOnly)
          .Field("caption", &AddLayerButton::caption, engine::Persist::SceneOnly)
          .Build();
  return table;
}

void AddLayerButton::Awake() {
  _createLayerButton = WidgetNode::PanelOf(Object()).Make<ui::Button>(caption.empty() ? KindName(_ltype) : caption);
  engine::Ref<AddLayerButton> self(this);
  _createLayerButton->OnClick.Subscribe([self] {
    if (auto* button = self.get()) button->CreateNewLayer();
  });
}

void AddLayerButton::Start() {
  // A button made in code gets its type and caption after it woke.
  _createLayerButton->SetLabel(caption.empty() ? KindName(_ltype) : caption);
}

void AddLayerButton::CreateNewLayer() {
  base::LogInfo("Create new Layer clicked " + KindName(_ltype));
  auto* manager = settings::SettingsManager::GetLayerManager();
  if (!manager) return;
  auto* layer = manager->CreateLayer(_ltype);
  if (!layer) return;  // the layer manager said why
  layer->SetLayerEnabled(false);
  auto* host = LayerManagerValues::Find(GetScene());
  if (!host) return;
  host->ReloadLeftBar();
  // The template of the button's own type, not of the new layer's: Audio and Spirals make media
  // layers but open their own panels.
  host->OpenPanelOn(manager->GetSettingsPrefab(_ltype), layer);
}

}  // namespace strata::editor
