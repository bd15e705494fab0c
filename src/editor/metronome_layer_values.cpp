#include "editor/metronome_layer_values.h"

#include "editor/layer_panels.h"

namespace strata::editor {

using layers::MetronomeLayer;

namespace {

template <typename F>
RowHook OnMetronome(F fn) {
  return [fn](layers::BaseLayer& layer) {
    if (auto* metronome = dynamic_cast<MetronomeLayer*>(&layer)) fn(*metronome);
  };
}

}  // namespace

std::vector<PanelRow> MetronomeLayerValues::Rows() const {
  return KeptInDeclaredRanges({
      PanelRow::Choice("_clickType", "Click", OnMetronome([](MetronomeLayer& l) { l.SetClickType(l._clickType); })),
      PanelRow::Slider("_volume", "Volume", OnMetronome([](MetronomeLayer& l) { l.SetVolume(l._volume); })),
      PanelRow::Slider("_tempo", "Tempo (BPM)"),
      PanelRow::Slider("_beatsPerBar", "Beats per bar"),
  });
}

bool MetronomeLayerValues::UpdateFields() {
  _layer = LayerAs<MetronomeLayer>();
  if (!_layer) return false;
  return LayerValues::UpdateFields();
}

void MetronomeLayerValues::CreateEventHandlers() {
  _layer = LayerAs<MetronomeLayer>();
  LayerValues::CreateEventHandlers();
}

}  // namespace strata::editor
