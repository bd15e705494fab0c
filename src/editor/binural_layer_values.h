// BinuralLayerValues (spelled so): the settings panel of a binaural-beat layer: base frequency,
// frequency offset and amplitude as number fields, and the volume range. Each keystroke that
// leaves a number in a field writes it and plays the tone anew, whether or not the layer is on;
// the volume range draws a new volume at once. Numbers are shown and read in one notation
// whatever the locale (a point for decimals), and every number written stays inside the field's
// declared range. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "editor/layer_values.h"
#include "layers/binaural_layer.h"

namespace strata::editor {

// A decimal number in culture-independent notation: blanks around it, an optional sign, digits
// with an optional decimal point (commas in the whole-number part are group separators and
// ignored), an optional exponent. Nothing for any other text, and for a number too large for a
// double; one too small reads as zero.
std::optional<double> ReadInvariantNumber(std::string_view text);

class BinuralLayerValues : public LayerValues {
  STRATA_COMPONENT(BinuralLayerValues)
 public:
  ui::InputField& BaseFrequencyInput() { return *_baseFrequencyInput; }
  ui::InputField& FrequencyOffsetInput() { return *_frequencyOffsetInput; }
  ui::InputField& AmplitudeInput() { return *_amplitudeInput; }

 protected:
  const engine::FieldTable* LayerFields() const override { return &FieldsOf<layers::BinauralLayer>(); }
  std::vector<PanelRow> Rows() const override;
  void BuildControls() override;
  bool UpdateFields() override;
  void CreateEventHandlers() override;

  std::shared_ptr<ui::InputField> _baseFrequencyInput;
  std::shared_ptr<ui::InputField> _frequencyOffsetInput;
  std::shared_ptr<ui::InputField> _amplitudeInput;

 private:
  void UpdateNumber(std::string_view field, const std::string& text);
};

}  // namespace strata::editor
