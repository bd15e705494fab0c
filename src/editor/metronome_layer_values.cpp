/*
 * Lists the metronome's settings as panel rows. Click type and volume pass their freshly written
 * field to a layer setter, while tempo and beats per bar have no follow-up call.
 */
#include "editor/metronome_layer_values.h"

#include "editor/layer_panels.h"

namespace strata::editor {

using layers::MetronomeLayer;

std::vector<PanelRow> MetronomeLayerValues::Rows() const {
  return KeptInDeclaredRanges({
      PanelRow::Choice("_clickType", "Click",
                       OnLayer<MetronomeLayer>([](MetronomeLayer& l) { l.SetClickType(l._clickType); })),
      PanelRow::Slider("_volume", "Volume", OnLayer<MetronomeLayer>([](MetronomeLayer& l) { l.SetVolume(l._volume); })),
      PanelRow::Slider("_tempo", "Tempo (BPM)"),
      PanelRow::Slider("_beatsPerBar", "Beats per bar"),
  });
}

// Without a MetronomeLayer behind the panel the base fill is not reached.
bool MetronomeLayerValues::UpdateFields() {
  if (!LayerAs<MetronomeLayer>()) return false;
  return LayerValues::UpdateFields();
}

}  // namespace strata::editor
