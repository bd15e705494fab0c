// LayerValues: the base of every layer settings panel. It holds the bound layer, shows the three
// controls every panel shares (title, on/off switch, name) and runs the binding: SetValues waits
// 0.2 s, fills every control from the layer, and only then attaches the listeners, so the fill
// writes nothing back. A panel is data: a kind lists its rows (control, field of the layer's
// field table, label, display range, what a change then calls) and the base makes, fills and
// listens to them; slider bounds come from the field's declared range, drop-down options from
// the enumeration's member names, in declaration order.
//
// Writing a panel kind:
//   class MetronomeLayerValues : public LayerValues {
//     STRATA_COMPONENT(MetronomeLayerValues)
//    protected:
//     const engine::FieldTable* LayerFields() const override { return &FieldsOf<layers::MetronomeLayer>(); }
//     std::vector<PanelRow> Rows() const override {
//       return {PanelRow::Slider("_tempo", "Tempo"),
//               PanelRow::Choice("_clickType", "Click", Then(&layers::MetronomeLayer::CreateClickSounds))};
//     }
//     void BuildControls() override { /* custom widgets, added to Controls() after the rows */ }
//     bool UpdateFields() override {
//       auto* layer = LayerAs<layers::MetronomeLayer>();  // checked: another kind gives nullptr
//       if (!layer) return false;                         // nothing filled further, nothing attached
//       LayerValues::UpdateFields();                      // the rows
//       /* fill the custom widgets from *layer */
//       return true;
//     }
//     void CreateEventHandlers() override {
//       LayerValues::CreateEventHandlers();                // the rows' listeners
//       Listen(myButton_->OnClick, [this] { if (auto* l = LayerAs<layers::MetronomeLayer>()) ...; });
//     }
//   };
// The panel template of a layer type is registered with RegisterPanelTemplate<Kind>
// (panel_template.h). Listeners made with Listen hold a handle to the panel and do nothing once
// it is gone; handlers reach the layer through Layer()/LayerAs(), which read as nullptr once the
// layer is destroyed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/widget_node.h"
#include "engine/event.h"
#include "engine/scene.h"
#include "layers/base_layer.h"
#include "ui/widgets.h"

namespace strata::editor {

// What a change of a row's control calls after writing the field(s), on the bound layer.
using RowHook = std::function<void(layers::BaseLayer&)>;

// `fn` on the layer as class L, as a row hook; does nothing on a layer of another class.
template <typename L, typename F>
RowHook OnLayer(F fn) {
  return [fn = std::move(fn)](layers::BaseLayer& layer) {
    if (auto* typed = dynamic_cast<L*>(&layer)) fn(*typed);
  };
}

// A member operation of layer class L as a row hook.
template <typename L>
RowHook Then(void (L::*operation)()) {
  return OnLayer<L>([operation](L& layer) { (layer.*operation)(); });
}

enum class RowKind {
  OnOff,   // bool field, on/off switch
  Slider,  // float or int field (whole numbers for int)
  Range,   // two float fields (low, high), two-handle slider
  Choice,  // enumeration field, drop-down list of the member names
  Text,    // string field, text input
  Number,  // float or int field, text input read as a number (kept inside the declared range)
  Colour,  // colour field, colour picker
  Heading  // a line of text, no field
};

struct PanelRow {
  RowKind kind = RowKind::Heading;
  std::vector<std::string> fields;  // one; two (low, high) for a range; none for a heading
  std::string label;
  std::optional<std::pair<float, float>> displayRange;  // instead of the field's declared range
  RowHook then;

  static PanelRow OnOff(std::string field, std::string label, RowHook then = {});
  static PanelRow Slider(std::string field, std::string label, RowHook then = {});
  static PanelRow Range(std::string low, std::string high, std::string label, RowHook then = {});
  static PanelRow Choice(std::string field, std::string label, RowHook then = {});
  static PanelRow Text(std::string field, std::string label, RowHook then = {});
  static PanelRow Number(std::string field, std::string label, RowHook then = {});
  static PanelRow Colour(std::string field, std::string label, RowHook then = {});
  static PanelRow Heading(std::string text);
  // Shows the control over [lo, hi] instead of the field's declared range.
  PanelRow Shown(float lo, float hi) && {
    displayRange = {lo, hi};
    return std::move(*this);
  }
};

class LayerValues : public engine::Component {
  STRATA_COMPONENT(LayerValues)
 public:
  static constexpr double kFillDelaySeconds = 0.2;

  // Binds the panel to `baseLayer` and starts the wait; returns at once.
  void SetValues(layers::BaseLayer* baseLayer);

  // The member of enumeration T whose name equals `value` ignoring letter case; nothing when
  // none does (the change is then dropped).
  template <typename T>
  static std::optional<T> ParseEnum(std::string_view value) {
    auto member = EnumInfoFor(T{}).Parse(value, /*ignoreCase=*/true);
    if (!member) return std::nullopt;
    return static_cast<T>(*member);
  }

  // The bound layer; nullptr before SetValues and once it is destroyed.
  layers::BaseLayer* Layer() const { return _baseLayer.get(); }
  // The fill has run and the listeners are attached.
  bool Listening() const { return listening_; }

  // The controls, for the layer list, tests and the kinds.
  ui::Panel& Controls();
  ui::Label& Title() { return *_title; }
  ui::Toggle& EnabledSwitch() { return *_enabledSwitch; }
  ui::InputField& NameInput() { return *_nameInput; }
  // The control of the row whose (first) field is `field`, as W; nullptr when there is none.
  template <typename W>
  std::shared_ptr<W> RowWidgetPtr(std::string_view field) const {
    for (auto& r : rows_)
      if (!r.row.fields.empty() && r.row.fields.front() == field) return std::dynamic_pointer_cast<W>(r.widget);
    return nullptr;
  }
  template <typename W>
  W* RowWidget(std::string_view field) const {
    return RowWidgetPtr<W>(field).get();
  }

  // Makes the controls; kinds add theirs in BuildControls, not here.
  void Awake() override;

 protected:
  // The field table of the kind's layer class (slider bounds, options); nullptr: no rows.
  virtual const engine::FieldTable* LayerFields() const { return nullptr; }
  // The kind's rows in fill order.
  virtual std::vector<PanelRow> Rows() const { return {}; }
  // Custom controls, added after the rows.
  virtual void BuildControls() {}
  // The kind's fill: false when the bound layer is not of the kind's class, which stops the
  // binding before any listener is attached. The base fills the rows.
  virtual bool UpdateFields();
  // The kind's listeners, attached after the base's. The base attaches the rows'.
  virtual void CreateEventHandlers();

  // The bound layer as class L (checked); nullptr for another kind or a destroyed layer.
  template <typename L>
  L* LayerAs() const {
    return dynamic_cast<L*>(_baseLayer.get());
  }
  // The field table of layer class L, read from a prototype made once.
  template <typename L>
  static const engine::FieldTable& FieldsOf() {
    static const L prototype{};
    return prototype.Fields();
  }
  // Subscribes `fn` to `event` behind a handle to this panel: nothing runs once it is gone.
  template <typename... A, typename F>
  void Listen(engine::Event<A...>& event, F fn) {
    ListenWhileAlive(*this, event, std::move(fn));
  }

  std::shared_ptr<ui::Label> _title;
  std::shared_ptr<ui::Toggle> _enabledSwitch;
  std::shared_ptr<ui::InputField> _nameInput;
  engine::Ref<layers::BaseLayer> _baseLayer;

 private:
  struct BuiltRow {
    PanelRow row;
    std::shared_ptr<ui::Widget> widget;
  };
  engine::Routine UpdateValues();
  void UpdateEnabled();
  void UpdateName(const std::string& v);
  void BuildRow(PanelRow row);
  void FillRow(const BuiltRow& r, layers::BaseLayer& layer);
  void ListenRow(const BuiltRow& r);
  // Writes `values` to the row's fields on the bound layer, then calls the row's hook.
  void WriteRow(const PanelRow& row, std::vector<engine::FieldValue> values);

  std::vector<BuiltRow> rows_;
  bool listening_ = false;
};

}  // namespace strata::editor
