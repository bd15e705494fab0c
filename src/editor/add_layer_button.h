// AddLayerButton: a button that adds a new, switched-off layer of one kind as the last layer,
// asks the list for a rebuild and opens the panel template of the button's own type on it.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "layers/layer_types.h"
#include "ui/widgets.h"

namespace strata::editor {

class AddLayerButton : public engine::Component {
  STRATA_COMPONENT(AddLayerButton)
 public:
  // Scene data: the kind of layer the button adds, and its caption (the kind's name when empty).
  layers::LayerTypes _ltype = layers::LayerTypes::Media;
  std::string caption;

  ui::Button& GetButton() { return *_createLayerButton; }

  const engine::FieldTable& Fields() const override;
  void Awake() override;
  void Start() override;

 private:
  void CreateNewLayer();

  std::shared_ptr<ui::Button> _createLayerButton;
};

}  // namespace strata::editor
