// LayerManagerValues: the host of the layer editor. Its left pane holds one row (LayerInfo) per
// direct child of the layer container, rebuilt as a whole 0.2 s after every structural change;
// its right pane holds the settings panel of at most one layer, or the notice while none is
// open. Other code finds the host by the tag "LayerManagerValues". Main thread only.
#pragma once

#include "editor/layer_values.h"
#include "engine/scene.h"
#include "settings/layer_list_view.h"

namespace strata::editor {

class LayerManagerValues : public engine::Component, public settings::LayerListView {
  STRATA_COMPONENT(LayerManagerValues)
 public:
  static constexpr const char* kTag = "LayerManagerValues";
  static constexpr double kReloadDelaySeconds = 0.2;

  // The host of `scene`: the active object tagged "LayerManagerValues"; nullptr without one.
  static LayerManagerValues* Find(engine::Scene& scene);

  // Starts a rebuild 0.2 s from now and returns at once; every call ends in a rebuild of its own.
  void ReloadLeftBar() override;
  // Closes the open panel and shows the notice.
  void ClearRightPane() override;
  // Replaces the open panel with a fresh copy of `panelTemplate` and hides the notice; returns
  // the copy's panel (to bind with SetValues), nullptr when the template has none.
  LayerValues* SetRightPane(const engine::Ref<engine::GameObject>& panelTemplate);
  // SetRightPane, and the copy's panel bound to `layer`.
  void OpenPanelOn(const engine::Ref<engine::GameObject>& panelTemplate, layers::BaseLayer* layer);

  // The panel now open, if any.
  LayerValues* OpenPanel() const;

  // Scene data.
  engine::Ref<engine::GameObject> _layerInfoPrefab;
  engine::Ref<engine::GameObject> _leftPane;
  engine::Ref<engine::GameObject> _rightPane;
  engine::Ref<engine::GameObject> _noLayerOpenMessage;
  engine::Ref<engine::GameObject> _layerContainer;  // found again at every rebuild

  const engine::FieldTable& Fields() const override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void PopulateLeftBar();
  engine::Routine ReloadLeftAfter();
  void ClearLayerList(engine::GameObject* go);

  // A rebuild asked for, or cut short, while the host was inactive: done when it is active again.
  bool rebuildOwed_ = false;
  int waitingRebuilds_ = 0;
};

}  // namespace strata::editor
