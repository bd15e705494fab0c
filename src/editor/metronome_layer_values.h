// MetronomeLayerValues: the settings panel of a metronome layer: click type, volume, tempo and
// beats per bar. The click type and the volume go through the layer's operations (they rebuild
// the clicks at once); the tempo and the beats are only written and act from the next beat, so
// the interval already running keeps its length. Slider bounds are the layer's declared ranges;
// the beats slider moves in whole numbers. Main thread only.
#pragma once

#include "editor/layer_values.h"
#include "layers/metronome_layer.h"

namespace strata::editor {

class MetronomeLayerValues : public LayerValues {
  STRATA_COMPONENT(MetronomeLayerValues)
 protected:
  const engine::FieldTable* LayerFields() const override { return &FieldsOf<layers::MetronomeLayer>(); }
  std::vector<PanelRow> Rows() const override;
  bool UpdateFields() override;
};

}  // namespace strata::editor
