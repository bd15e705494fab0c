/*
 * Holds what layer kinds share: the saved base fields, the on/off switch, the correction of
 * settings and the teardown. Switching and teardown both tell the layer manager first and call the
 * derived layer's hook second.
 */
#include "layers/base_layer.h"

#include "base/log.h"
#include "layers/layer_manager.h"

namespace strata::layers {

const engine::FieldTable& BaseLayer::BaseFields() {
  static const engine::FieldTable table = engine::FieldTableBuilder<BaseLayer>()
                                              .Field("_currentPath", &BaseLayer::_currentPath)
                                              .Field("_layerName", &BaseLayer::_layerName)
                                              .Field("_layerType", &BaseLayer::_layerType)
                                              .Field("_layerEnabled", &BaseLayer::_layerEnabled)
                                              .Field("_isCycling", &BaseLayer::_isCycling)
                                              .Build();
  return table;
}

void BaseLayer::SetLayerEnabled(bool enabled) {
  _layerEnabled = enabled;
  // The flag is already written, so manager and hook both see the new state. Without a manager in
  // the scene, the hook still runs.
  if (auto* manager = GetScene().FindObjectOfType<LayerManager>()) {
    if (enabled)
      manager->OnLayerEnabled(this);
    else
      manager->OnLayerDisabled(this);
  }
  if (enabled)
    OnLayerEnabled();
  else
    OnLayerDisabled();
}

bool BaseLayer::ClampToDeclaredRanges(std::initializer_list<std::string_view> only, bool quiet) {
  // The fields already hold the corrected values when this returns, so `quiet` drops only the log
  // lines.
  const auto fixed = engine::ClampToDeclaredRanges(*this, only);
  if (!quiet)
    for (const auto& c : fixed)
      base::LogWarning("Layer '" + _layerName + "': " + c.field + " " + c.was +
                       (c.range.empty() ? " is not a number" : " is outside " + c.range) + "; using " + c.now);
  return !fixed.empty();
}

void BaseLayer::OnDestroy() {
  // Every manager of the scene drops the layer, found or not by a tag search while the scene
  // itself is being torn down.
  for (auto& root : GetScene().Roots())
    for (auto* manager : root->GetComponentsInChildren<LayerManager>(true)) manager->OnLayerDestroyed(this);
  // Runs last, so a layer kind frees its resources after the managers were told to drop it.
  OnLayerDestroyed();
}

}  // namespace strata::layers
