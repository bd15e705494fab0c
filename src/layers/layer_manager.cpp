/*
 * Tracks which layers exist and which are switched on, and turns the arrow keys into a change of
 * the active layer or of the item it plays. Creating, duplicating, adding, loading or enabling a
 * layer puts it in the full list; the enabled list grows and shrinks through the enabled, disabled
 * and destroyed callbacks. The active layer is held as a reference plus an index that cycling
 * reads as a position in the enabled list. Stored references can go empty, so they are tested or
 * purged before use. The caption built at start-up follows the active layer and fades through a
 * routine.
 */
#include "layers/layer_manager.h"

#include <algorithm>

#include "engine/input.h"
#include "layers/metronome_layer.h"
#include "layers/text_layer.h"

namespace strata::layers {

using engine::GameObject;
using engine::Ref;

// Skips empty references and keeps the order; the list itself is not purged, so its own size can
// be larger than the result's.
std::vector<BaseLayer*> LayerManager::Live(const LayerList& list) {
  std::vector<BaseLayer*> out;
  for (auto& r : list)
    if (auto* l = r.get()) out.push_back(l);
  return out;
}

bool LayerManager::Contains(const LayerList& list, const BaseLayer* layer) {
  return std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == layer; });
}

// Without an object tagged UILayer no caption is made; _activeLayerText then stays empty, which
// the caption methods test for.
void LayerManager::Start() {
  if (auto* ui = GetScene().FindWithTag("UILayer")) {
    auto* obj = GetScene().CreateObject("ActiveLayerText", ui);
    obj->SetAsFirstSibling();  // drawn behind the UI object's other children
    auto* rect = obj->AddComponent<engine::RectTransform>();
    // The anchors span the parent's full width along the edge y = 1. The 0 in sizeDelta adds no
    // width to that span, and 100 is the height.
    rect->anchorMin = {0, 1};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 1};
    rect->sizeDelta = {0, 100};
    rect->anchoredPosition = {0, 0};
    auto* label = obj->AddComponent<engine::TextLabel>();
    label->fontSize = 72;
    label->alignment = engine::TextAlignment::Center;
    label->verticalCenter = true;
    label->color = engine::Color::White(kCaptionAlpha);
    label->text.clear();
    _activeLayerText = Ref<engine::TextLabel>(label);
  }
  // Layers already in the container are registered here, but none becomes active until one is
  // enabled.
  if (auto* container = _layerContainer.get())
    for (auto* layer : container->GetComponentsInChildren<BaseLayer>(true)) _allLayers.emplace_back(layer);
}

void LayerManager::Update() {
  // Keys are ignored while no layer is enabled, even when RegisterLoadedLayers has already named
  // an active one.
  if (Live(_activeLayers).empty()) return;
  auto& input = GetScene().GetInput();
  if (input.GetKeyDown(engine::Key::Up))
    CycleActiveLayer(-1);
  else if (input.GetKeyDown(engine::Key::Down))
    CycleActiveLayer(+1);
  // Read after the Up and Down handling, so Left or Right in the same frame acts on the newly
  // chosen layer.
  auto* active = _activeLayer.get();
  if (!active) return;
  // Layers that are not a FileSequence ignore Left and Right.
  auto* media = dynamic_cast<FileSequence*>(active);
  if (!media) return;
  if (input.GetKeyDown(engine::Key::Left))
    media->PlayPrev();
  else if (input.GetKeyDown(engine::Key::Right))
    media->PlayNext();
}

// Enabling a layer twice has no further effect. If A is enabled and then B, A becomes active at
// index 0 and B waits at position 1 until the user cycles to it.
void LayerManager::OnLayerEnabled(BaseLayer* layer) {
  if (!Contains(_allLayers, layer)) _allLayers.emplace_back(layer);
  if (Contains(_activeLayers, layer)) return;
  _activeLayers.emplace_back(layer);
  // Counts live layers, because the list may still hold empty references. Index 0 fits once
  // CycleActiveLayer has purged those.
  if (Live(_activeLayers).size() == 1) {
    SetActive(layer, 0);
    UpdateActiveLayerText();
  }
}

// When the active layer goes, the first one still enabled takes over; with none left the caption
// is emptied. Disabling another layer leaves the active one in place.
void LayerManager::OnLayerDisabled(BaseLayer* layer) {
  std::erase_if(_activeLayers, [&](auto& r) { return r.get() == layer || !r; });
  if (_activeLayer.get() != layer) return;
  if (!_activeLayers.empty()) {
    SetActive(_activeLayers.front().get(), 0);
    UpdateActiveLayerText();
  } else {
    SetActive(nullptr, -1);
    if (auto* caption = _activeLayerText.get()) caption->text.clear();
  }
}

// Unlike disabling, this picks no successor.
void LayerManager::OnLayerDestroyed(BaseLayer* layer) {
  std::erase_if(_allLayers, [&](auto& r) { return r.get() == layer || !r; });
  std::erase_if(_activeLayers, [&](auto& r) { return r.get() == layer || !r; });
  if (_activeLayer.get() == layer) SetActive(nullptr, -1);
}

// Sets reference and index together; null goes with -1. The caption is left to the caller.
void LayerManager::SetActive(BaseLayer* layer, int index) {
  _activeLayer = Ref<BaseLayer>(layer);
  _activeLayerIndex = index;
}

// Wraps at both ends. With three layers, Down from 2 gives 3 and becomes 0, and Up from 0 gives -1
// and becomes 2. From -1, no active layer, Down leads to 0 and Up to the last.
void LayerManager::CycleActiveLayer(int direction) {
  // Purged before counting, so that the new index cannot land on an empty reference.
  std::erase_if(_activeLayers, [](auto& r) { return !r; });
  int count = static_cast<int>(_activeLayers.size());
  if (count == 0) return;
  _activeLayerIndex += direction;
  if (_activeLayerIndex >= count) _activeLayerIndex = 0;
  if (_activeLayerIndex < 0) _activeLayerIndex = count - 1;
  _activeLayer = _activeLayers[static_cast<size_t>(_activeLayerIndex)];
  UpdateActiveLayerText();
}

void LayerManager::UpdateActiveLayerText() {
  auto* caption = _activeLayerText.get();
  auto* active = _activeLayer.get();
  if (!caption || !active) return;
  // The earlier fade would otherwise go on dimming the caption after its opacity is restored
  // below.
  StopRoutine(_fadeRoutine);
  caption->color = engine::Color::White(kCaptionAlpha);
  caption->text = kCaptionPrefix + active->GetLayerName();
  _fadeRoutine = StartRoutine(FadeOutActiveLayerText(caption), "FadeOutActiveLayerText");
}

// After a load the caption names the first layer with a further fade: the colour is not
// restored and a running fade goes on, so a caption that already faded stays invisible.
void LayerManager::ShowCaptionWithoutRestore(BaseLayer* layer) {
  auto* caption = _activeLayerText.get();
  if (!caption || !layer) return;
  caption->text = kCaptionPrefix + layer->GetLayerName();
  StartRoutine(FadeOutActiveLayerText(caption), "FadeOutActiveLayerText");
}

// Holds the caption for two seconds, then fades it linearly over half a second. From 0.8, the
// alpha is 0.4 after 0.25 seconds; the clamp makes an overshoot to 0.6 seconds end at 0 and not
// below.
engine::Routine LayerManager::FadeOutActiveLayerText(engine::TextLabel* label) {
  // The label can be destroyed while the routine is suspended, so it is held as a reference and
  // tested after each wait.
  Ref<engine::TextLabel> caption(label);
  co_await engine::WaitSeconds(2.0);
  if (!caption) co_return;
  const float startAlpha = caption->color.a;
  float elapsed = 0;
  while (elapsed < 0.5f) {
    elapsed += GetScene().DeltaTime();
    if (!caption) co_return;
    caption->color = engine::Color::White(startAlpha * (1 - std::min(1.0f, elapsed / 0.5f)));
    co_await engine::NextFrame();
  }
}

// The new layer is registered but neither enabled nor made active here. Returns null when the
// container, the template or the template's layer component is missing.
BaseLayer* LayerManager::CreateLayer(LayerTypes ltype) {
  auto* container = GetScene().FindWithTag("LayerContainer");
  _layerContainer = Ref<GameObject>(container);
  Ref<GameObject> prefab;
  switch (ltype) {
    case LayerTypes::Binaural: prefab = _binuralLayerPrefab; break;
    case LayerTypes::Texts: prefab = _textLayerPrefab; break;
    case LayerTypes::Metronome: prefab = _metronomeLayerPrefab; break;
    default: prefab = _mediaLayerPrefab; break;  // Audio and Spirals layers are media layers
  }
  if (!container || !prefab) return nullptr;
  auto* obj = GetScene().Instantiate(*prefab, container);
  auto* layer = obj->GetComponent<BaseLayer>();
  if (!layer) return nullptr;
  layer->SetLayerName("New Layer");
  _allLayers.emplace_back(layer);
  return layer;
}

// Copies the layer's whole object into the container. Duplicating a copy adds the suffix again, as
// in "A (Copy) (Copy)".
BaseLayer* LayerManager::DuplicateLayer(BaseLayer* layer) {
  auto* container = GetScene().FindWithTag("LayerContainer");
  _layerContainer = Ref<GameObject>(container);
  if (!container || !layer) return nullptr;
  auto* obj = GetScene().Instantiate(layer->Object(), container);
  auto* copy = obj->GetComponent<BaseLayer>();
  if (!copy) return nullptr;
  copy->SetLayerName(layer->GetLayerName() + " (Copy)");
  _allLayers.emplace_back(copy);
  return copy;
}

// Audio and Spirals have settings of their own here, although CreateLayer builds both from the
// media template. Media and None take the default.
Ref<GameObject> LayerManager::GetSettingsPrefab(LayerTypes ltype) const {
  switch (ltype) {
    case LayerTypes::Audio: return _audioSettingsPrefab;
    case LayerTypes::Binaural: return _binuralSettingsPrefab;
    case LayerTypes::Texts: return _textSettingsPrefab;
    case LayerTypes::Spirals: return _spiralsSettingsPrefab;
    case LayerTypes::Metronome: return _metronomeSettingsPrefab;
    default: return _mediaSettingsPrefab;
  }
}

// The layers are collected before the routine starts, so one added later is not switched by it.
void LayerManager::EnableAllLayers() {
  auto* container = _layerContainer.get();
  if (!container) return;
  std::vector<Ref<BaseLayer>> layers;
  for (auto* l : container->GetComponentsInChildren<BaseLayer>(true)) layers.emplace_back(l);
  // A second load while an earlier sequence runs: only the newest switches layers on.
  StopRoutine("EnableAllLayers");
  StartRoutine(EnableAllRoutine(std::move(layers)), "EnableAllLayers");
}

// The list is taken by value because it must live on across the waits; layers destroyed meanwhile
// are skipped. Three layers come on at about 0.2, 0.3 and 0.4 seconds.
engine::Routine LayerManager::EnableAllRoutine(std::vector<Ref<BaseLayer>> layers) {
  for (auto& l : layers)
    if (l) l->SetLayerEnabled(false);
  co_await engine::WaitSeconds(0.2);
  for (auto& l : layers) {
    if (l) l->SetLayerEnabled(true);
    co_await engine::WaitSeconds(0.1);
  }
}

// Forgets the layers without destroying their objects.
void LayerManager::ClearAllLayers() {
  _allLayers.clear();
  _activeLayers.clear();
  SetActive(nullptr, -1);
  if (auto* caption = _activeLayerText.get()) caption->text.clear();
}

// Rebuilds the full list from the container. The enabled list stays empty until layers are
// switched on, so the first layer is active only provisionally.
void LayerManager::RegisterLoadedLayers() {
  ClearAllLayers();
  auto* container = _layerContainer.get();
  if (!container) return;
  // Files keep no link to the program's templates, so a loaded text layer takes the text-object
  // template of the program's text layer, as one made in the program has it.
  // Likewise a loaded metronome takes the click files of the program's metronome.
  auto* textTemplate = _textLayerPrefab ? _textLayerPrefab->GetComponent<TextLayer>() : nullptr;
  auto* metronomeTemplate = _metronomeLayerPrefab ? _metronomeLayerPrefab->GetComponent<MetronomeLayer>() : nullptr;
  for (auto* l : container->GetComponentsInChildren<BaseLayer>(true)) {
    _allLayers.emplace_back(l);
    if (auto* text = dynamic_cast<TextLayer*>(l); text && textTemplate && !text->_textObjectPrefab)
      text->_textObjectPrefab = textTemplate->_textObjectPrefab;
    if (auto* metronome = dynamic_cast<MetronomeLayer*>(l); metronome && metronomeTemplate) {
      // Each click file is filled in separately, so one that the loaded metronome already has is
      // kept.
      if (!metronome->_regularClickFile) metronome->_regularClickFile = metronomeTemplate->_regularClickFile;
      if (!metronome->_accentClickFile) metronome->_accentClickFile = metronomeTemplate->_accentClickFile;
    }
  }
  if (auto all = Live(_allLayers); !all.empty()) {
    SetActive(all.front(), 0);
    ShowCaptionWithoutRestore(all.front());
  }
}

// Walks the container and not _allLayers, so the order does not depend on when layers were
// registered.
std::vector<BaseLayer*> LayerManager::GetAllLayers() const {
  std::vector<BaseLayer*> out;
  if (auto* container = _layerContainer.get())
    for (auto& child : container->Children())
      if (auto* l = child->GetComponent<BaseLayer>()) out.push_back(l);
  return out;
}

// Only a layer that finds the full list empty becomes active; later ones are just registered.
void LayerManager::AddLayer(BaseLayer* layer) {
  if (!layer) return;
  _allLayers.emplace_back(layer);
  if (_allLayers.size() == 1) {
    SetActive(layer, 0);
    ShowCaptionWithoutRestore(layer);
  }
}

}  // namespace strata::layers
