// LayerManager: the scene's registry of layers. Creates and duplicates layers from templates,
// keeps every layer and the enabled ("active") ones, the one active layer that the arrow keys
// act on, the fading "Active Layer: " caption, and the timed switch-on after a load.
#pragma once

#include <vector>

#include "engine/layout.h"
#include "engine/scene.h"
#include "layers/base_layer.h"

namespace strata::layers {

class LayerManager : public engine::Component {
  STRATA_COMPONENT(LayerManager)
 public:
  // Registry bookkeeping, called by BaseLayer::SetLayerEnabled only.
  void OnLayerEnabled(BaseLayer* layer);
  void OnLayerDisabled(BaseLayer* layer);
  // A destroyed layer leaves both lists; when it was the active one there is none afterwards.
  void OnLayerDestroyed(BaseLayer* layer);

  BaseLayer* CreateLayer(LayerTypes ltype);
  BaseLayer* DuplicateLayer(BaseLayer* layer);
  engine::Ref<engine::GameObject> GetSettingsPrefab(LayerTypes ltype) const;
  void EnableAllLayers();
  void RegisterLoadedLayers();
  void ClearAllLayers();
  // The layer components of the layer container's direct children, in child order.
  std::vector<BaseLayer*> GetAllLayers() const;
  void AddLayer(BaseLayer* layer);

  // Read access for the editor and tests.
  std::vector<BaseLayer*> AllLayers() const { return Live(_allLayers); }
  std::vector<BaseLayer*> ActiveLayers() const { return Live(_activeLayers); }
  BaseLayer* ActiveLayer() const { return _activeLayer.get(); }
  int ActiveLayerIndex() const { return _activeLayerIndex; }
  engine::TextLabel* Caption() const { return _activeLayerText.get(); }

  // Scene settings.
  engine::Ref<engine::GameObject> _layerContainer;
  engine::Ref<engine::GameObject> _mediaLayerPrefab, _audioLayerPrefab, _binuralLayerPrefab,
      _textLayerPrefab, _spiralsLayerPrefab, _metronomeLayerPrefab;
  engine::Ref<engine::GameObject> _mediaSettingsPrefab, _audioSettingsPrefab, _binuralSettingsPrefab,
      _textSettingsPrefab, _spiralsSettingsPrefab, _metronomeSettingsPrefab;

  void Start() override;
  void Update() override;

  static constexpr float kCaptionAlpha = 0.8f;
  static constexpr const char* kCaptionPrefix = "Active Layer: ";

 private:
  using LayerList = std::vector<engine::Ref<BaseLayer>>;
  static std::vector<BaseLayer*> Live(const LayerList& list);
  static bool Contains(const LayerList& list, const BaseLayer* layer);
  void CycleActiveLayer(int direction);
  void UpdateActiveLayerText();
  void ShowCaptionWithoutRestore(BaseLayer* layer);
  void SetActive(BaseLayer* layer, int index);
  engine::Routine FadeOutActiveLayerText(engine::TextLabel* label);
  engine::Routine EnableAllRoutine(std::vector<engine::Ref<BaseLayer>> layers);

  LayerList _allLayers;
  LayerList _activeLayers;
  engine::Ref<BaseLayer> _activeLayer;
  engine::Ref<engine::TextLabel> _activeLayerText;
  int _activeLayerIndex = -1;
  engine::RoutineHandle _fadeRoutine;
};

}  // namespace strata::layers
