#include "settings/layer_set_loads.h"

#include "base/log.h"
#include "layers/binaural_layer.h"
#include "layers/media_layer.h"
#include "layers/metronome_layer.h"
#include "layers/text_layer.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "settings/layer_list_view.h"

namespace strata::settings {

const ComponentTypeRegistry& LayerSetTypes() {
  static const ComponentTypeRegistry registry = [] {
    ComponentTypeRegistry r;
    r.Register<layers::MediaLayer>();
    r.Register<layers::TextLayer>();
    r.Register<layers::BinauralLayer>();
    r.Register<layers::MetronomeLayer>();
    r.Register<layers::SoundClipHolder>();
    r.Register<playback::AudioSource>();
    r.Register<playback::VideoPlayer>();
    return r;
  }();
  return registry;
}

void ClearLayers(engine::Scene& scene, engine::GameObject* go) {
  if (!go) return;
  auto children = go->Children();
  for (auto& child : children) scene.DestroyImmediate(child.get());
}

void ConvertMediaFoldersToRelative(engine::GameObject& container, const std::string& path) {
  for (auto* media : container.GetComponentsInChildren<layers::MediaLayer>(true)) media->ConvertToRelativePaths(path);
}

void ConvertMediaFoldersToAbsolute(engine::GameObject& container, const std::string& path) {
  for (auto* media : container.GetComponentsInChildren<layers::MediaLayer>(true)) media->ConvertToAbsolutePaths(path);
}

void LogLoadFailure(const std::string& file, const std::string& reason) {
  base::LogError("Could not load layer set '" + file + "': " + reason);
}

void RefreshLayerList(engine::Scene& scene) {
  auto* host = scene.FindWithTag("LayerManagerValues");
  if (!host) return;
  for (auto& c : host->Components()) {
    if (auto* view = dynamic_cast<LayerListView*>(c.get())) {
      view->ReloadLeftBar();
      view->ClearRightPane();
      return;
    }
  }
}

}  // namespace strata::settings
