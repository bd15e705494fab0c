// Layer-set files: the layer container with its whole hierarchy and every component's saved
// fields, as JSON under a versioned envelope. Serves the save and load buttons and the start-up
// demo load; they log one error line (with the file name) when a step here fails.
//
// File layout (version 1):
//   {"format": "strata-layer-set", "version": 1,
//    "LayerContainer": {"id": 0, "name": ..., "tag": ..., "active": true,
//                       "components": [{"id": 1, "type": "MediaLayer", "enabled": true,
//                                       "fields": {"_mediaPath": "...", ...}}],
//                       "children": [ ...objects of the same shape... ]}}
// Field values: Bool a boolean; Int an integer; Float a number; String a string; Enum the
// member name (an integer naming a member is also read); Color [r, g, b, a]; Vec2 [x, y];
// Vec3 [x, y, z]; StringList an array of strings; ObjectLink / ComponentLink {"ref": id} of an
// object or component in the same file, or null.
//
// A load runs in two steps so that a bad file replaces nothing: ParseLayerSet checks the whole
// file into LayerSetData without touching any scene, then InstantiateLayerSet builds objects.
//
// Main thread only (InstantiateLayerSet runs component lifecycles). Parsing and serializing touch
// no scene state beyond reading the saved tree.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/fields.h"
#include "engine/scene.h"

namespace strata::settings {

inline constexpr std::string_view kLayerSetFormat = "strata-layer-set";
inline constexpr int kLayerSetVersion = 1;
inline constexpr std::string_view kLayerSetKey = "LayerContainer";

// The component types a file may name. Filled explicitly by the program (every type that can sit
// on a layer object) and by tests; a file naming any other type does not load.
class ComponentTypeRegistry {
 public:
  using Factory = std::function<std::shared_ptr<engine::Component>()>;

  template <typename T>
  void Register() {
    Register(std::string(T::kTypeName), [] { return std::make_shared<T>(); });
  }
  // Replaces an earlier factory of the same name.
  void Register(std::string typeName, Factory factory);
  // nullptr when the name is not registered. Names match exactly.
  const Factory* Find(std::string_view typeName) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

// Caps on what a file can make us allocate or build. The defaults suit real layer sets by orders
// of magnitude; tests lower them.
struct LayerSetLimits {
  std::size_t maxInputBytes = 64u << 20;
  std::size_t maxJsonValues = 1'000'000;  // every JSON value, counted while parsing
  std::size_t maxObjects = 10'000;        // the container and everything below it
  std::size_t maxDepth = 64;              // object levels below the container
  std::size_t maxComponentsPerObject = 64;
  std::size_t maxStringBytes = 64u << 10;  // any name, tag or string value
  std::size_t maxListItems = 10'000;       // items of one string list
};

// Tags that scene code finds objects by; a loaded object never takes one of them (the tag is
// dropped, the object loads untagged), so a file cannot pose as the manager or the container.
bool IsReservedTag(std::string_view tag);

// The checked contents of a file, not yet in any scene. Link values are ids into the same data.
struct LayerSetField {
  std::string name;
  engine::FieldValue value;  // monostate for links; see linkId
  bool isLink = false;
  engine::FieldType type = engine::FieldType::ObjectLink;  // for links: which kind
  int linkId = -1;  // -1: null, or the id named no object/component of the file
};

struct LayerSetComponent {
  std::string typeName;
  ComponentTypeRegistry::Factory factory;
  int id = -1;  // -1: none given
  bool enabled = true;
  std::vector<LayerSetField> fields;  // saved fields present in the file, values checked
};

struct LayerSetObject {
  int id = -1;
  std::string name;
  std::string tag;  // reserved tags already dropped
  bool active = true;
  std::vector<LayerSetComponent> components;
  std::vector<LayerSetObject> children;
};

struct LayerSetData {
  int version = kLayerSetVersion;
  LayerSetObject container;  // the saved container; only its children are instantiated
  std::size_t objectCount = 0;
  std::vector<std::string> droppedTags;  // for the caller's log
};

// The container with its subtree as file text. Objects and components being destroyed are left
// out. Fails when a saved number field is not finite (such a file could not be read back).
base::Result<std::string> SerializeLayerContainer(const engine::GameObject& container);
// Serializes and writes atomically: a failed write leaves an earlier file at `file` intact.
base::Status SaveLayerContainer(const engine::GameObject& container, const std::filesystem::path& file);

// Checks everything; builds nothing. Numbers must be finite; they are clamped to the field's
// declared range (floats also to the float range, colour channels to 0..1); Int fields must be
// whole numbers and, after clamping, fit a 32-bit int. Unknown and unsaved field names are
// ignored; missing fields keep the component's defaults. A reference to an id absent from the
// file (or of the wrong kind) reads as null. Duplicate ids fail.
base::Result<LayerSetData> ParseLayerSet(std::string_view json, const ComponentTypeRegistry& registry,
                                         const LayerSetLimits& limits = {});
// Reads `file` with the input cap, then ParseLayerSet.
base::Result<LayerSetData> ReadLayerSetFile(const std::filesystem::path& file,
                                            const ComponentTypeRegistry& registry,
                                            const LayerSetLimits& limits = {});

// Creates the saved container's children as the last children of `container` (which stays the
// scene's own) and returns them in order. Order: each child subtree is made with its root
// inactive, components are added (no Awake yet) and every field of every new component is set,
// links resolved (a link to the saved container points at `container`); only then is each root
// given its saved active flag, so Awake and OnEnable see loaded values. Saved components of the
// container itself are not applied. `container` must belong to `scene` (else nothing is made).
std::vector<engine::GameObject*> InstantiateLayerSet(const LayerSetData& data, engine::Scene& scene,
                                                     engine::GameObject& container);

}  // namespace strata::settings
