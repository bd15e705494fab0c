// BaseLayer: what every layer kind has (name, kind, enabled flag) and the one operation that
// switches a layer on or off. Layer kinds derive from it; the layer manager keeps the registry.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/scene.h"
#include "layers/layer_types.h"

namespace strata::layers {

class LayerManager;

// A layer with a file sequence that Left and Right step through while it is the active layer
// (the media layer); other layer kinds ignore those keys.
class FileSequence {
 public:
  virtual ~FileSequence() = default;
  virtual void PlayNext() = 0;
  virtual void PlayPrev() = 0;
};

class BaseLayer : public engine::Component {
 public:
  const std::string& GetLayerName() const { return _layerName; }
  void SetLayerName(std::string newName) { _layerName = std::move(newName); }
  LayerTypes GetLayerType() const { return _layerType; }
  bool IsLayerEnabled() const { return _layerEnabled; }

  // The only way a layer is switched: the flag, the manager's bookkeeping, then the layer's own
  // hook. No test for a change: switching an enabled layer on runs both steps again.
  void SetLayerEnabled(bool enabled);
  void ToggleLayerEnabled() { SetLayerEnabled(!_layerEnabled); }

  // The saved base fields, for the tables of the layer kinds.
  static const engine::FieldTable& BaseFields();
  const engine::FieldTable& Fields() const override { return BaseFields(); }

 protected:
  virtual void StartCycle() {}
  virtual void StopCycle() {}
  virtual void OnLayerEnabled() {}
  virtual void OnLayerDisabled() {}
  // A layer kind's own teardown; the base first takes the layer out of the registry.
  virtual void OnLayerDestroyed() {}

  // Settings come from files and panels unchecked. Brings the named fields (all of them when none
  // is named) back inside the ranges the field table declares, a non-finite number to its
  // default, with one warning per corrected field unless `quiet`. The values are written back,
  // so the warning is not repeated. True when anything changed. Main thread (it logs).
  bool ClampToDeclaredRanges(std::initializer_list<std::string_view> only = {}, bool quiet = false);

  void OnDestroy() final;

  std::string _currentPath;
  std::string _layerName;
  LayerTypes _layerType = LayerTypes::None;
  bool _layerEnabled = true;
  bool _isCycling = false;

  friend class LayerManager;
};

}  // namespace strata::layers
