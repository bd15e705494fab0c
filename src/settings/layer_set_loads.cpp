/*
 * Holds the steps that surround building a layer set: the known component types, emptying the
 * container, adjusting media paths, switching layers off and refreshing the editor's list. The
 * path and switch-off steps work on live components, so they run after InstantiateLayerSet. The
 * demo load clears first, builds, fixes the paths, switches the layers off and then refreshes the
 * list.
 */
#include "settings/layer_set_loads.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/log.h"
#include "base/untrusted_text.h"
#include "layers/base_layer.h"
#include "layers/binaural_layer.h"
#include "layers/media_layer.h"
#include "layers/metronome_layer.h"
#include "layers/text_layer.h"
#include "playback/audio_source.h"
#include "playback/video_player.h"
#include "settings/layer_list_view.h"
#include "settings/theme_package.h"

namespace strata::settings {

const ComponentTypeRegistry& LayerSetTypes() {
  // Built once on the first call and shared afterwards. A new component type for layer objects
  // must be added here, or files that name it will not load.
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
  // Loops over a copy of the list, because destroying a child changes the container's own.
  auto children = go->Children();
  for (auto& child : children) scene.DestroyImmediate(child.get());
}

void ConvertMediaFoldersToRelative(engine::GameObject& container, const std::string& path) {
  for (auto* media : container.GetComponentsInChildren<layers::MediaLayer>(true)) media->ConvertToRelativePaths(path);
}

void SwitchOffLoadedLayers(engine::GameObject& container) {
  // Looks at direct children only, while the path conversions search the whole subtree.
  for (auto& child : container.Children())
    if (auto* layer = child->GetComponent<layers::BaseLayer>()) layer->SetLayerEnabled(false);
}

void ConvertMediaFoldersToAbsolute(engine::GameObject& container, const std::string& path) {
  for (auto* media : container.GetComponentsInChildren<layers::MediaLayer>(true)) media->ConvertToAbsolutePaths(path);
}

namespace {

// The saved fields that name a file or a folder.
constexpr std::string_view kPathFields[] = {"_mediaPath", "_currentImage", "_currentPath", "_path"};

// `value` as an absolute path inside `root` (symlinks resolved), or nullopt when it leaves it.
std::optional<std::filesystem::path> InsideFolder(const std::string& value, const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  // The caller has already let web addresses through, so what is refused here is some other
  // scheme.
  if (value.find("://") != std::string::npos || value.rfind("content:", 0) == 0) return std::nullopt;
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist, so a missing file can
  // still be judged by its place.
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec || base.empty()) return std::nullopt;
  fs::path candidate = fs::path(value).is_absolute() ? fs::path(value) : base / value;
  const fs::path resolved = fs::weakly_canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Compares whole path parts, not text, so "/t/ab" does not count as inside "/t/a". With base
  // "/t/a", the value "../b/x.png" resolves to "/t/b/x.png" and is refused at "b".
  auto b = base.begin();
  auto r = resolved.begin();
  for (; b != base.end(); ++b, ++r) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    if (r == resolved.end() || *r != *b) return std::nullopt;
  }
  return resolved;
}

}  // namespace

void DropPathsOutsideTheThemeFolder(engine::GameObject& container, const std::filesystem::path& themeFolder) {
  for (auto* layer : container.GetComponentsInChildren<layers::BaseLayer>(true)) {
    for (const auto& field : layer->Fields().Fields()) {
      if (field.type != engine::FieldType::String ||
          std::find(std::begin(kPathFields), std::end(kPathFields), field.name) == std::end(kPathFields)) {
        continue;
      }
      const auto value = std::get<std::string>(field.get(*layer));
      if (value.empty() || IsWebAddress(value)) continue;
      if (auto inside = InsideFolder(value, themeFolder)) {
        // Stores the resolved form: with no symlinks, "img/x.png" under "/t/a" becomes
        // "/t/a/img/x.png".
        field.set(*layer, engine::FieldValue(inside->string()));
        continue;
      }
      base::LogWarning("Layer '" + base::Printable(layer->GetLayerName()) + "' of the remote layer set names " +
                       base::Printable(value) + " in " + field.name +
                       ", outside the theme folder; it is left out");
      field.set(*layer, engine::FieldValue(std::string()));
    }
  }
}

// Prints the name as given, so the demo load shortens a remote address with RedactUrl before
// passing it.
void LogLoadFailure(const std::string& file, const std::string& reason) {
  base::LogError("Could not load layer set '" + file + "': " + reason);
}

void RefreshLayerList(engine::Scene& scene) {
  auto* host = scene.FindWithTag("LayerManagerValues");
  if (!host) return;
  for (auto& c : host->Components()) {
    // The list is found by its interface rather than its concrete type, and only the first match
    // is refreshed.
    if (auto* view = dynamic_cast<LayerListView*>(c.get())) {
      view->ReloadLeftBar();
      view->ClearRightPane();
      return;
    }
  }
}

}  // namespace strata::settings
