// A button of the UI toolkit: what the editor draws as a clickable control. A click (by the
// user, or a test) raises onClick once. Main thread only.
#pragma once

#include <string>

#include "engine/event.h"
#include "engine/scene.h"

namespace strata::engine {

class Button : public Component {
  STRATA_COMPONENT(Button)
 public:
  std::string label;
  bool interactable = true;
  Event<> onClick;
  void Click() {
    if (interactable) onClick.Raise();
  }
};

}  // namespace strata::engine
