// What the user load, the save and the start-up demo load share: the component types a layer
// set may hold, clearing the container, putting a checked file's layers in, and the media
// folders around a file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "settings/layer_set_file.h"

namespace strata::settings {

// Every component type that sits on a layer object.
const ComponentTypeRegistry& LayerSetTypes();

// Destroys every direct child of `go` now, so the loaded layers never meet the old ones.
void ClearLayers(engine::Scene& scene, engine::GameObject* go);

// Makes every media layer below `container` (inactive ones too) store its folder relative to
// the file at `path`, or absolute again against it.
void ConvertMediaFoldersToRelative(engine::GameObject& container, const std::string& path);
void ConvertMediaFoldersToAbsolute(engine::GameObject& container, const std::string& path);

// Switches every loaded layer below `container` off (SetLayerEnabled(false)), so none shows or
// plays anything before the enable-all sequence switches it on.
void SwitchOffLoadedLayers(engine::GameObject& container);

// A layer set from a remote package may name web addresses and places inside the local theme
// folder, nothing else: a server must not make the program show (or a recording capture) any
// file the user can read. Every path field of the layers below `container` that names another
// local place (or a non-web scheme) is cleared with a warning; relative paths become absolute
// within the theme folder. The rest of the set stays as loaded.
void DropPathsOutsideTheThemeFolder(engine::GameObject& container, const std::filesystem::path& themeFolder);

// The one error line of a layer-set file that does not load.
void LogLoadFailure(const std::string& file, const std::string& reason);

}  // namespace strata::settings
