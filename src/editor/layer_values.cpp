/*
 * Turns row descriptions into widgets and carries values both ways between those widgets and the
 * bound layer. Awake builds the rows once; SetValues later starts UpdateValues, which fills them
 * through FillRow and then attaches listeners through ListenRow. From then on a change travels
 * from the widget's event to WriteRow, which sets the fields and runs the row's hook. Each step
 * looks the layer up again through _baseLayer, so a layer destroyed in the meantime ends the step
 * quietly.
 */
#include "editor/layer_values.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/log.h"
#include "editor/colour_conversion.h"
#include "editor/widget_node.h"
#include "settings/layer_list_view.h"

namespace strata::editor {

using engine::FieldType;
using engine::FieldValue;

namespace {

PanelRow MakeRow(RowKind kind, std::vector<std::string> fields, std::string label, RowHook then) {
  PanelRow r;
  r.kind = kind;
  r.fields = std::move(fields);
  r.label = std::move(label);
  r.then = std::move(then);
  return r;
}

// Empty for anything that is not a number, which makes FillRow leave the slider as it was built.
std::optional<float> AsFloat(const FieldValue& v) {
  if (auto* d = std::get_if<double>(&v)) return static_cast<float>(*d);
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<float>(*i);
  return std::nullopt;
}

// A number for a field of `type`: whole numbers are rounded for int fields.
FieldValue Coerce(const FieldValue& v, FieldType type) {
  if (type == FieldType::Int) {
    // Sliders and number inputs send doubles even for int fields. Halves round away from zero: 2.5
    // becomes 3 and -2.5 becomes -3.
    if (auto* d = std::get_if<double>(&v)) return FieldValue(static_cast<std::int64_t>(std::lround(*d)));
  } else if (type == FieldType::Float) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return FieldValue(static_cast<double>(*i));
  }
  return v;
}

// A value that is not a number gives an empty text, so the input is blanked.
std::string NumberText(const FieldValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return ui::FormatFloat(static_cast<float>(*d));
  return {};
}

}  // namespace

PanelRow PanelRow::OnOff(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::OnOff, {std::move(field)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Slider(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::Slider, {std::move(field)}, std::move(label), std::move(then));
}
// The order of the two names matters: FillRow and the range listener take index 0 as the low end
// and index 1 as the high end.
PanelRow PanelRow::Range(std::string low, std::string high, std::string label, RowHook then) {
  return MakeRow(RowKind::Range, {std::move(low), std::move(high)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Choice(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::Choice, {std::move(field)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Text(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::Text, {std::move(field)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Number(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::Number, {std::move(field)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Colour(std::string field, std::string label, RowHook then) {
  return MakeRow(RowKind::Colour, {std::move(field)}, std::move(label), std::move(then));
}
PanelRow PanelRow::Heading(std::string text) { return MakeRow(RowKind::Heading, {}, std::move(text), {}); }

ui::Panel& LayerValues::Controls() { return WidgetNode::PanelOf(Object()); }

void LayerValues::Awake() {
  auto& panel = Controls();
  _title = panel.Make<ui::Label>("");
  _title->SetWrap(true);
  // Switches start ON: the fill turns them off for a switched-off layer.
  _enabledSwitch = panel.Make<ui::Toggle>("Enabled", true);
  _nameInput = panel.Make<ui::InputField>("Name");
  // Rows come before BuildControls so that a kind's custom controls stand below them and can find
  // them with RowWidgetPtr.
  for (auto& row : Rows()) BuildRow(std::move(row));
  BuildControls();
}

// Only the first field is looked up, so a range slider takes its bounds and whole-number setting
// from its low field. A row whose field is unknown is logged but still gets a control, which keeps
// the panel's layout; filling and writing then skip the field.
void LayerValues::BuildRow(PanelRow row) {
  auto& panel = Controls();
  const engine::FieldTable* table = LayerFields();
  const engine::FieldInfo* info = table && !row.fields.empty() ? table->Find(row.fields.front()) : nullptr;
  if (row.kind != RowKind::Heading && !info)
    base::LogError(fmt::format("Panel {}: the layer has no field {}", TypeName(),
                               row.fields.empty() ? std::string("(none)") : row.fields.front()));
  // An explicit display range wins over the declared one. A declared range counts only when both
  // bounds are given; otherwise the control spans 0 to 1.
  float lo = 0, hi = 1;
  if (row.displayRange) {
    std::tie(lo, hi) = *row.displayRange;
  } else if (info && info->min && info->max) {
    lo = static_cast<float>(*info->min);
    hi = static_cast<float>(*info->max);
  }
  const bool whole = info && info->type == FieldType::Int;
  std::shared_ptr<ui::Widget> widget;
  switch (row.kind) {
    case RowKind::OnOff: widget = panel.Make<ui::Toggle>(row.label, true); break;
    case RowKind::Slider: widget = panel.Make<ui::Slider>(row.label, lo, hi, whole); break;
    case RowKind::Range: widget = panel.Make<ui::RangeSlider>(row.label, lo, hi, whole); break;
    case RowKind::Choice: {
      auto list = panel.Make<ui::Dropdown>(row.label);
      if (info && info->enumInfo) list->SetOptions(info->enumInfo->Names());
      widget = list;
      break;
    }
    case RowKind::Text: widget = panel.Make<ui::InputField>(row.label); break;
    case RowKind::Number:
      widget = panel.Make<ui::InputField>(row.label, whole ? ui::ContentType::Integer : ui::ContentType::Decimal);
      break;
    case RowKind::Colour: widget = panel.Make<ui::ColorPicker>(row.label); break;
    case RowKind::Heading: widget = panel.Make<ui::Label>(row.label); break;
  }
  // The row is moved only now, because the switch above still reads its label.
  rows_.push_back({std::move(row), std::move(widget)});
}

void LayerValues::SetValues(layers::BaseLayer* baseLayer) {
  _baseLayer = engine::Ref<layers::BaseLayer>(baseLayer);
  // Binding again during the wait drops the earlier fill, so only the latest layer is shown.
  // Nothing here detaches listeners: once a binding has completed, another layer gets a fresh
  // panel, as SetRightPane provides.
  StopRoutine("UpdateValues");
  StartRoutine(UpdateValues(), "UpdateValues");
}

engine::Routine LayerValues::UpdateValues() {
  co_await engine::WaitSeconds(kFillDelaySeconds);
  // By now the widgets stand as a panel starts (switches ON, lists filled). Everything below
  // runs in this one step, so no listener can run between the fill and the attaching.
  layers::BaseLayer* layer = _baseLayer.get();
  if (!layer) co_return;  // destroyed during the wait: nothing to show, nothing to call
  const auto typeName = EnumInfoFor(layer->GetLayerType()).NameOf(static_cast<int>(layer->GetLayerType()));
  _title->SetText("Editing " + layer->GetLayerName() + " [ " + std::string(typeName) + " Layer ]");
  // Flipping is enough because the switch was built ON: a disabled layer turns it OFF and an
  // enabled one leaves it alone.
  if (!layer->IsLayerEnabled()) _enabledSwitch->SetIsOn(!_enabledSwitch->IsOn());
  _nameInput->SetText(layer->GetLayerName());
  // The title, switch and name are already filled when a kind refuses the layer. Returning here
  // leaves them without listeners, so edits to them reach no layer, and Listening() does not
  // become true.
  if (!UpdateFields()) {
    base::LogWarning(fmt::format("Panel {} cannot edit layer '{}' ({}): nothing attached", TypeName(),
                                 layer->GetLayerName(), layer->TypeName()));
    co_return;
  }
  Listen(_enabledSwitch->OnValueChanged, [this](bool) { UpdateEnabled(); });
  Listen(_nameInput->OnValueChanged, [this](const std::string& v) { UpdateName(v); });
  CreateEventHandlers();
  listening_ = true;
}

// The base accepts every layer, even a missing one; checking the class is left to the kind's
// override.
bool LayerValues::UpdateFields() {
  if (auto* layer = _baseLayer.get())
    for (const auto& r : rows_) FillRow(r, *layer);
  return true;
}

void LayerValues::CreateEventHandlers() {
  for (const auto& r : rows_) ListenRow(r);
}

void LayerValues::UpdateEnabled() {
  if (auto* layer = _baseLayer.get()) layer->SetLayerEnabled(_enabledSwitch->IsOn());
}

// Each change of the text renames the layer at once, host or no host, and then asks for new rows,
// since a row copies the name only when it is made. The panel's own title keeps the name it was
// filled with.
void LayerValues::UpdateName(const std::string& v) {
  auto* layer = _baseLayer.get();
  if (!layer) return;
  layer->SetLayerName(v);
  auto* host = GetScene().FindWithTag("LayerManagerValues");
  if (!host) return;
  // The host is reached through its LayerListView interface because its own header includes this
  // class's header. The first component that offers the interface is used.
  for (auto& c : host->Components())
    if (auto* list = dynamic_cast<settings::LayerListView*>(c.get())) {
      list->ReloadLeftBar();
      return;
    }
}

void LayerValues::FillRow(const BuiltRow& r, layers::BaseLayer& layer) {
  const auto& table = layer.Fields();
  // Reads from the bound layer's own table, not from LayerFields. A missing name, field or getter
  // gives an empty value, which matches none of the type checks below.
  auto value = [&](size_t i) -> FieldValue {
    if (i >= r.row.fields.size()) return {};
    const auto* f = table.Find(r.row.fields[i]);
    return f && f->get ? f->get(layer) : FieldValue{};
  };
  const FieldValue v = value(0);
  // The casts below are unchecked: they rely on BuildRow making exactly this widget type for each
  // kind. A new kind must be added to BuildRow, FillRow and ListenRow alike.
  switch (r.row.kind) {
    case RowKind::OnOff:
      if (auto* b = std::get_if<bool>(&v)) static_cast<ui::Toggle&>(*r.widget).SetIsOn(*b);
      break;
    case RowKind::Slider:
      if (auto f = AsFloat(v)) static_cast<ui::Slider&>(*r.widget).SetValue(*f);
      break;
    case RowKind::Range: {
      // Low first: the slider keeps low <= high, and a fresh one stands at the full range.
      auto& slider = static_cast<ui::RangeSlider&>(*r.widget);
      if (auto low = AsFloat(v)) slider.SetLowValue(*low);
      // For a slider over 0 to 1 and stored values 0.3 and 0.6, the handles go from 0 and 1 to 0.3
      // and 1, then to 0.3 and 0.6.
      if (auto high = AsFloat(value(1))) slider.SetHighValue(*high);
      break;
    }
    case RowKind::Choice: {
      auto& list = static_cast<ui::Dropdown&>(*r.widget);
      const auto* f = table.Find(r.row.fields[0]);
      const auto* member = std::get_if<std::int64_t>(&v);
      // The option is found by its text, compared exactly: -1 when none matches.
      list.SetValue(f && f->enumInfo && member ? list.IndexOf(f->enumInfo->NameOf(static_cast<int>(*member))) : -1);
      break;
    }
    case RowKind::Text:
      if (auto* s = std::get_if<std::string>(&v)) static_cast<ui::InputField&>(*r.widget).SetText(*s);
      break;
    case RowKind::Number:
      static_cast<ui::InputField&>(*r.widget).SetText(NumberText(v));
      break;
    case RowKind::Colour:
      if (auto* c = std::get_if<engine::Color>(&v)) static_cast<ui::ColorPicker&>(*r.widget).SetColor(ToRgba(*c));
      break;
    case RowKind::Heading:
      break;
  }
}

void LayerValues::ListenRow(const BuiltRow& r) {
  const PanelRow* row = &r.row;  // rows_ is complete and never changes after Awake
  switch (r.row.kind) {
    case RowKind::OnOff:
      Listen(static_cast<ui::Toggle&>(*r.widget).OnValueChanged, [this, row](bool on) { WriteRow(*row, {on}); });
      break;
    case RowKind::Slider:
      Listen(static_cast<ui::Slider&>(*r.widget).OnValueChanged,
             [this, row](float v) { WriteRow(*row, {static_cast<double>(v)}); });
      break;
    case RowKind::Range:
      Listen(static_cast<ui::RangeSlider&>(*r.widget).OnValueChanged, [this, row](float low, float high) {
        WriteRow(*row, {static_cast<double>(low), static_cast<double>(high)});
      });
      break;
    case RowKind::Choice: {
      // A plain pointer is captured because the listener is stored in the list's own event; a
      // shared pointer there would make the list keep itself alive.
      auto* list = static_cast<ui::Dropdown*>(r.widget.get());
      Listen(list->OnValueChanged, [this, row, list](int) {
        // The choice is carried by the option's text, not by its index.
        auto* layer = _baseLayer.get();
        const auto* f = layer ? layer->Fields().Find(row->fields[0]) : nullptr;
        if (!f || !f->enumInfo) return;
        auto member = f->enumInfo->Parse(list->SelectedText(), /*ignoreCase=*/true);
        // A text that names no member is dropped: neither the field nor the hook is touched.
        if (!member) return;
        WriteRow(*row, {static_cast<std::int64_t>(*member)});
      });
      break;
    }
    case RowKind::Text:
      Listen(static_cast<ui::InputField&>(*r.widget).OnValueChanged,
             [this, row](const std::string& text) { WriteRow(*row, {text}); });
      break;
    case RowKind::Number:
      Listen(static_cast<ui::InputField&>(*r.widget).OnValueChanged, [this, row](const std::string& text) {
        auto number = ui::ParseFloat(text);
        // The finite check must precede the clamp: NaN compares false with both bounds and would
        // pass through it into the field.
        if (!number || !std::isfinite(*number)) return;  // half-typed ("-", "1e") writes nothing
        auto* layer = _baseLayer.get();
        const auto* f = layer ? layer->Fields().Find(row->fields[0]) : nullptr;
        double v = *number;
        // The declared range applies here, not the display range. With 20 to 200 declared, typing
        // 250 stores 200 while the input still reads 250. Rounding for int fields follows in
        // WriteRow.
        if (f && f->min && f->max) v = std::clamp(v, *f->min, *f->max);
        WriteRow(*row, {v});
      });
      break;
    case RowKind::Colour:
      Listen(static_cast<ui::ColorPicker&>(*r.widget).OnValueChanged,
             [this, row](const ui::Rgba& c) { WriteRow(*row, {ToColor(c)}); });
      break;
    case RowKind::Heading:
      break;
  }
}

// All fields are written before the hook runs, so moving a range slider gives one hook call that
// sees both new ends. A field that is missing or has no setter is skipped, yet the hook still
// runs. Surplus values or fields are ignored.
void LayerValues::WriteRow(const PanelRow& row, std::vector<FieldValue> values) {
  auto* layer = _baseLayer.get();
  if (!layer) return;
  const auto& table = layer->Fields();
  for (size_t i = 0; i < values.size() && i < row.fields.size(); ++i) {
    const auto* f = table.Find(row.fields[i]);
    if (f && f->set) f->set(*layer, Coerce(values[i], f->type));
  }
  if (row.then) row.then(*layer);
}

}  // namespace strata::editor
