/*
 * Keeps the two panes of the layer editor in step with the scene. Requests for new rows come in
 * through ReloadLeftBar, which starts a delayed rebuild or, while the host is inactive, records
 * that one is owed; OnDisable and OnEnable carry requests across an inactive spell.
 * PopulateLeftBar then replaces all rows at once. Both panes are emptied by ClearLayerList, whose
 * destruction is deferred, so code looking for live children must check BeingDestroyed.
 */
#include "editor/layer_manager_values.h"

#include "editor/layer_info.h"
#include "editor/widget_node.h"
#include "layers/base_layer.h"

namespace strata::editor {

LayerManagerValues* LayerManagerValues::Find(engine::Scene& scene) {
  auto* host = scene.FindWithTag(kTag);
  return host ? host->GetComponent<LayerManagerValues>() : nullptr;
}

const engine::FieldTable& LayerManagerValues::Fields() const {
  using engine::Persist;
  static const engine::FieldTable table =
      engine::FieldTableBuilder<LayerManagerValues>()
          .Field("_layerInfoPrefab", &LayerManagerValues::_layerInfoPrefab, Persist::SceneOnly)
          .Field("_leftPane", &LayerManagerValues::_leftPane, Persist::SceneOnly)
          .Field("_rightPane", &LayerManagerValues::_rightPane, Persist::SceneOnly)
          .Field("_noLayerOpenMessage", &LayerManagerValues::_noLayerOpenMessage, Persist::SceneOnly)
          .Field("_layerContainer", &LayerManagerValues::_layerContainer, Persist::SceneOnly)
          .Build();
  return table;
}

// The screen of this platform does not rotate: the orientation lock of the host's activation
// has nothing to do here.
void LayerManagerValues::Start() { PopulateLeftBar(); }

// An activation before Start needs no catching up, because Start fills the bar itself.
void LayerManagerValues::OnEnable() {
  if (!rebuildOwed_ || !Started()) return;
  rebuildOwed_ = false;
  PopulateLeftBar();
}

void LayerManagerValues::OnDisable() {
  // Deactivation ends the waiting rebuilds; the bar must still match the container once shown.
  if (waitingRebuilds_ > 0) rebuildOwed_ = true;
  // The ended routines never reach their own decrement. A count left over here would make a later
  // deactivation owe a rebuild nobody asked for.
  waitingRebuilds_ = 0;
}

// Requests made while inactive collapse into one rebuild at the next activation. While active they
// add up: two calls 0.05 s apart raise the count to 2 and rebuild 0.2 s and 0.25 s after the
// first.
void LayerManagerValues::ReloadLeftBar() {
  if (!IsActiveAndEnabled()) {
    rebuildOwed_ = true;
    return;
  }
  ++waitingRebuilds_;
  StartRoutine(ReloadLeftAfter(), "ReloadLeftAfter");
}

engine::Routine LayerManagerValues::ReloadLeftAfter() {
  co_await engine::WaitSeconds(kReloadDelaySeconds);
  --waitingRebuilds_;
  PopulateLeftBar();
}

void LayerManagerValues::ClearLayerList(engine::GameObject* go) {
  if (!go) return;
  for (auto& child : go->Children()) {
    // Gone from the screen at once: the object itself goes at the end of the frame, after the
    // frame has been drawn with its replacement.
    if (auto* node = child->GetComponent<WidgetNode>()) node->GetPanel().SetVisible(false);
    GetScene().Destroy(child.get());
  }
}

void LayerManagerValues::PopulateLeftBar() {
  auto* pane = _leftPane.get();
  // Clearing comes before the checks below, so a missing container or row prefab leaves an empty
  // bar, not outdated rows.
  ClearLayerList(pane);
  _layerContainer = engine::Ref<engine::GameObject>(GetScene().FindWithTag("LayerContainer"));
  auto* container = _layerContainer.get();
  auto* prefab = _layerInfoPrefab.get();
  if (!pane || !container || !prefab) return;
  for (auto& child : container->Children()) {
    // A layer deleted in this same frame is still among the children and would otherwise get a
    // row.
    if (child->BeingDestroyed()) continue;
    auto* layer = child->GetComponent<layers::BaseLayer>();
    if (!layer) continue;
    auto* row = GetScene().Instantiate(*prefab, pane);
    if (auto* info = row->GetComponent<LayerInfo>()) {
      // SetBaseLayer writes to the title label that the row's Awake makes, so it can only follow
      // the instantiation.
      info->SetBaseLayer(layer);
      info->SetLayerManagerValues(this);
    }
  }
}

void LayerManagerValues::ClearRightPane() {
  ClearLayerList(_rightPane.get());
  if (auto* notice = _noLayerOpenMessage.get()) notice->SetActive(true);
}

LayerValues* LayerManagerValues::SetRightPane(const engine::Ref<engine::GameObject>& panelTemplate) {
  auto* pane = _rightPane.get();
  auto* source = panelTemplate.get();
  // Without a pane or a template the open panel and the notice stay as they were. A template
  // without a LayerValues also returns nullptr, but by then the pane has been replaced.
  if (!pane || !source) return nullptr;
  ClearLayerList(pane);
  auto* copy = GetScene().Instantiate(*source, pane);
  if (auto* notice = _noLayerOpenMessage.get()) notice->SetActive(false);
  return copy->GetComponent<LayerValues>();
}

void LayerManagerValues::OpenPanelOn(const engine::Ref<engine::GameObject>& panelTemplate, layers::BaseLayer* layer) {
  if (auto* panel = SetRightPane(panelTemplate)) panel->SetValues(layer);
}

LayerValues* LayerManagerValues::OpenPanel() const {
  auto* pane = _rightPane.get();
  if (!pane) return nullptr;
  for (auto& child : pane->Children())
    if (!child->BeingDestroyed())
      if (auto* panel = child->GetComponent<LayerValues>()) return panel;
  return nullptr;
}

}  // namespace strata::editor
