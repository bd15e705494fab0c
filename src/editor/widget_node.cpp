#include "editor/widget_node.h"

namespace strata::editor {

const std::shared_ptr<ui::Panel>& WidgetNode::PanelPtr() {
  if (!panel_) {
    panel_ = std::make_shared<ui::Panel>(Object().Name());
    panel_->SetSameLine(sameLine);
    panel_->SetWidth(width);
  }
  return panel_;
}

ui::Panel& WidgetNode::PanelOf(engine::GameObject& object) {
  auto* node = object.GetComponent<WidgetNode>();
  if (!node) node = object.AddComponent<WidgetNode>();
  return node->GetPanel();
}

const engine::FieldTable& WidgetNode::Fields() const {
  static const engine::FieldTable table = engine::FieldTableBuilder<WidgetNode>()
                                              .Field("sameLine", &WidgetNode::sameLine, engine::Persist::SceneOnly)
                                              .Field("width", &WidgetNode::width, engine::Persist::SceneOnly)
                                              .Build();
  return table;
}

void WidgetNode::Awake() {
  // The nearest object above with a node takes this panel as its last child; without one the
  // panel waits for whoever draws the editor to place it.
  for (auto* up = Object().Parent(); up; up = up->Parent()) {
    if (auto* parent = up->GetComponent<WidgetNode>()) {
      parent->GetPanel().AddChild(PanelPtr());
      break;
    }
  }
  PanelPtr()->SetVisible(Object().ActiveInHierarchy());
}

void WidgetNode::Start() {
  PanelPtr()->SetSameLine(sameLine);
  panel_->SetWidth(width);
}

void WidgetNode::OnEnable() { PanelPtr()->SetVisible(true); }

void WidgetNode::OnDisable() {
  if (panel_) panel_->SetVisible(false);
}

void WidgetNode::OnDestroy() {
  if (panel_) panel_->RemoveFromParent();
}

void ButtonWidget::Awake() {
  button_ = WidgetNode::PanelOf(Object()).Make<ui::Button>(Object().Name());
  engine::Ref<ButtonWidget> self(this);
  button_->OnClick.Subscribe([self] {
    if (!self) return;
    if (auto* button = self->Object().GetComponent<engine::Button>()) button->Click();
  });
}

void ButtonWidget::Start() {
  // The engine button's caption, set by the scene after the widget was made.
  if (auto* button = Object().GetComponent<engine::Button>(); button && !button->label.empty())
    button_->SetLabel(button->label);
}

}  // namespace strata::editor
