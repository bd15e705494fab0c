// The "Viewer" as the program builds it: the composition, the appearance, the side-panel editor
// with its settings panel, and the recorder's frame hooks (AddRecorderHooks). main() registers it, and the
// end-to-end tests build the very same scene.
#pragma once

#include "app/appearance_scene.h"
#include "app/program.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"

namespace strata::app {

// What BuildViewer made, for whoever needs to reach into it (tests).
struct ViewerParts {
  ViewerScene viewer;
  AppearanceScene appearance;
  ViewerEditor editor;
  editor::SettingsValues* settings = nullptr;
};

// Builds "Viewer" into `scene` and returns its frame hooks; `parts` (optional) receives the pieces.
SceneHooks BuildViewer(Program& program, engine::Scene& scene, engine::Scene& templates,
                       ViewerParts* parts = nullptr);

}  // namespace strata::app
