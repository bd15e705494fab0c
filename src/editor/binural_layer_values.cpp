/*
 * Turns typed text into layer values and back. Each input's change event leads to UpdateNumber,
 * which parses the text, limits it to the field's declared range, writes it through the layer's
 * field table and restarts the tone. Text that does not parse stops there, so the layer is
 * untouched while a number is half typed. UpdateFields goes the other way and fills the inputs
 * from the layer.
 */
#include "editor/binural_layer_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "editor/layer_panels.h"

namespace strata::editor {

using layers::BinauralLayer;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Checks the grammar by hand while copying into `clean`, then lets from_chars convert it. "
// +1,234.5 " becomes "1234.5".
std::optional<double> ReadInvariantNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The number without its group separators, in the form from_chars reads (which never looks
  // at the locale).
  std::string clean;
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    // A plus is dropped because from_chars does not accept one in front of a number.
    if (text[i] == '-') clean += '-';
    ++i;
  }
  // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." is not.
  size_t digits = 0;
  // A comma is taken only after a digit, so ",5" is refused. Group sizes are not checked: "1,2,3"
  // reads as 123.
  for (; i < n && (IsDigit(text[i]) || (text[i] == ',' && digits > 0)); ++i)
    if (text[i] != ',') {
      clean += text[i];
      ++digits;
    }
  if (i < n && text[i] == '.') {
    clean += text[i++];
    for (; i < n && IsDigit(text[i]); ++i, ++digits) clean += text[i];
  }
  if (digits == 0) return std::nullopt;  // "", "-", ".", "e5"
  bool negativeExponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      clean += text[i++];
    }
    size_t exponentDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i, ++exponentDigits) clean += text[i];
    if (exponentDigits == 0) return std::nullopt;  // "1e", "1e-" while typing
  }
  // Leftover text refuses the whole input, such as "12 Hz", "1.2.3" or a comma after the point.
  if (i != n) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // from_chars reports too large and too small with the same code, so the exponent's sign tells
  // them apart: "1e999" gives nothing, "-1e-999" gives -0.0.
  if (ec == std::errc::result_out_of_range)
    return negativeExponent ? std::optional<double>(clean.front() == '-' ? -0.0 : 0.0) : std::nullopt;
  if (ec != std::errc() || end != clean.data() + clean.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<PanelRow> BinuralLayerValues::Rows() const {
  return KeptInDeclaredRanges({PanelRow::Range("minVolume", "maxVolume", "Volume",
                                               OnLayer<BinauralLayer>([](BinauralLayer& l) { l.SetVolume(); }))});
}

void BinuralLayerValues::BuildControls() {
  auto& controls = Controls();
  // Any character may be typed: an exponent, a sign or a group comma is part of the notation.
  _baseFrequencyInput = std::make_shared<ui::InputField>("Base frequency (Hz)");
  _frequencyOffsetInput = std::make_shared<ui::InputField>("Frequency offset (Hz)");
  _amplitudeInput = std::make_shared<ui::InputField>("Amplitude");
  // Each input is placed after the one before it, giving the order name, base frequency, offset,
  // amplitude. _nameInput must exist by now.
  PlaceAfter(controls, _baseFrequencyInput, *_nameInput);
  PlaceAfter(controls, _frequencyOffsetInput, *_baseFrequencyInput);
  PlaceAfter(controls, _amplitudeInput, *_frequencyOffsetInput);
  ShowAmounts(*this, "minVolume", AmountUnit::Percent);
}

// Returns false before touching the inputs when there is no binaural layer; otherwise the base
// class decides the result.
bool BinuralLayerValues::UpdateFields() {
  auto* layer = LayerAs<BinauralLayer>();
  if (!layer) return false;
  // The shortest text that reads back as the same float, with a point whatever the locale.
  _baseFrequencyInput->SetText(ui::FormatFloat(layer->baseFrequency));
  _frequencyOffsetInput->SetText(ui::FormatFloat(layer->frequencyOffset));
  _amplitudeInput->SetText(ui::FormatFloat(layer->amplitude));
  return LayerValues::UpdateFields();
}

void BinuralLayerValues::CreateEventHandlers() {
  // The names must match the layer's field table: UpdateNumber silently ignores one it cannot
  // find.
  Listen(_baseFrequencyInput->OnValueChanged, [this](const std::string& v) { UpdateNumber("baseFrequency", v); });
  Listen(_frequencyOffsetInput->OnValueChanged, [this](const std::string& v) { UpdateNumber("frequencyOffset", v); });
  Listen(_amplitudeInput->OnValueChanged, [this](const std::string& v) { UpdateNumber("amplitude", v); });
  LayerValues::CreateEventHandlers();
}

void BinuralLayerValues::UpdateNumber(std::string_view field, const std::string& text) {
  auto* layer = LayerAs<BinauralLayer>();
  if (!layer) return;
  auto number = ReadInvariantNumber(text);
  if (!number) return;  // half-typed or no number: the layer keeps its value, the tone plays on
  const auto* info = layer->Fields().Find(field);
  if (!info || !info->set) return;
  double value = *number;
  // Limits only a field that declares both bounds: with 0 and 1, a typed "3" writes 1.
  if (info->min && info->max) value = std::clamp(value, *info->min, *info->max);
  const float written = static_cast<float>(value);
  // A number can be finite as a double yet too large for a float, such as 1e39 in a field without
  // bounds; it is not written.
  if (!std::isfinite(written)) return;
  info->set(*layer, engine::FieldValue(static_cast<double>(written)));
  // Comes after the write so that the tone starts with the new value.
  layer->PlayBinaural();
}

}  // namespace strata::editor
