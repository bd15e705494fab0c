// WidgetNode: gives a scene object of the editor its place in the widget tree. Each node owns a
// ui::Panel that holds the object's own controls and, below them, the panels of its child
// objects, in the order the objects were made; the panel is shown while the object is active
// and leaves the tree when the object is destroyed. The host's panel is put into a WidgetTree by
// whoever draws the editor (app/, or a test). Main thread only.
#pragma once

#include <memory>
#include <utility>

#include "engine/button.h"
#include "engine/event.h"
#include "engine/scene.h"
#include "ui/widgets.h"

namespace strata::editor {

class WidgetNode : public engine::Component {
  STRATA_COMPONENT(WidgetNode)
 public:
  // Layout of this object's panel among its siblings: on the line of the one before it, and a
  // width in pixels (0: as wide as its content). Scene data; copies carry them, and a node made
  // in code takes them at its start.
  bool sameLine = false;
  float width = 0;

  // Made on first use, so a copy reads its layout fields first.
  ui::Panel& GetPanel() { return *PanelPtr(); }
  const std::shared_ptr<ui::Panel>& PanelPtr();

  // The panel of `object`, adding a node to it when it has none.
  static ui::Panel& PanelOf(engine::GameObject& object);

  const engine::FieldTable& Fields() const override;
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<ui::Panel> panel_;
};

// Subscribes `fn` to `event` behind a handle to `owner`: nothing runs once the owner is gone.
template <typename C, typename... A, typename F>
void ListenWhileAlive(C& owner, engine::Event<A...>& event, F fn) {
  engine::Ref<C> self(&owner);
  event.Subscribe([self, fn = std::move(fn)](A... args) {
    if (self) fn(args...);
  });
}

// Shows the engine button on the same object (what the settings subsystem's save and load
// buttons listen to) as a widget in the object's panel: a click of the widget clicks the button.
class ButtonWidget : public engine::Component {
  STRATA_COMPONENT(ButtonWidget)
 public:
  ui::Button& GetButton() { return *button_; }
  void Awake() override;
  void Start() override;

 private:
  std::shared_ptr<ui::Button> button_;
};

}  // namespace strata::editor
