/*
 * Stores a settings panel in the one layer manager field that belongs to its layer type, replacing
 * the link held there.
 */
#include "editor/panel_template.h"

namespace strata::editor {

void SetSettingsPrefab(layers::LayerManager& manager, layers::LayerTypes type, engine::GameObject* panel) {
  engine::Ref<engine::GameObject> link(panel);
  // A type added to LayerTypes needs its own case; without one the call returns with nothing
  // linked.
  switch (type) {
    case layers::LayerTypes::Media: manager._mediaSettingsPrefab = link; break;
    case layers::LayerTypes::Audio: manager._audioSettingsPrefab = link; break;
    case layers::LayerTypes::Binaural: manager._binuralSettingsPrefab = link; break;
    case layers::LayerTypes::Texts: manager._textSettingsPrefab = link; break;
    case layers::LayerTypes::Spirals: manager._spiralsSettingsPrefab = link; break;
    case layers::LayerTypes::Metronome: manager._metronomeSettingsPrefab = link; break;
    case layers::LayerTypes::None: break;
  }
}

}  // namespace strata::editor
