// LayerInfo: one row of the layer list, standing for one layer: its name, and buttons that open
// its settings panel, report the visibility button, delete it and duplicate it. Rows are made
// only by the list's rebuild and live until the next one; a row whose layer is gone does nothing.
// Main thread only.
#pragma once

#include <memory>

#include "engine/scene.h"
#include "layers/base_layer.h"
#include "ui/widgets.h"

namespace strata::editor {

class LayerManagerValues;

class LayerInfo : public engine::Component {
  STRATA_COMPONENT(LayerInfo)
 public:
  void SetBaseLayer(layers::BaseLayer* bl);
  void SetLayerManagerValues(LayerManagerValues* lmv);
  layers::BaseLayer* Layer() const { return _layer.get(); }

  // The row's controls, for the scene's drawer and tests.
  ui::Label& Title() { return *_title; }
  ui::Button& EditButton() { return *_editBtn; }
  ui::Button& VisibilityButton() { return *_toggleVisibilityBtn; }
  ui::Button& DeleteButton() { return *_deleteBtn; }
  ui::Button& DuplicateButton() { return *_duplicateBtn; }

  void Awake() override;

 private:
  void EditButtonClicked();
  void VisibilityButtonClicked();
  void DeleteButtonClicked();
  void DuplicateButtonClicked();

  engine::Ref<layers::BaseLayer> _layer;
  engine::Ref<LayerManagerValues> _layerManagerValues;
  std::shared_ptr<ui::Label> _title;
  std::shared_ptr<ui::Button> _editBtn, _toggleVisibilityBtn, _deleteBtn, _duplicateBtn;
};

}  // namespace strata::editor
