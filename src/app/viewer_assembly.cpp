/*
 * Builds the viewer scene first, since the appearance, the editor and the hooks take its parts;
 * the settings panel then goes into the slot the editor created.
 */
#include "app/viewer_assembly.h"

namespace strata::app {

SceneHooks BuildViewer(Program& program, engine::Scene& scene, engine::Scene& templates, ViewerParts* parts) {
  ViewerParts built;
  built.viewer = BuildViewerScene(scene, templates);
  built.appearance = BuildAppearance(scene, built.viewer, DefaultLogoFile(scene));
  built.editor = BuildViewerEditor(scene, templates, built.viewer);
  built.settings = BuildSettingsPanel(scene, built.editor.settingsSlot);
  auto hooks = EditorHooks(program, scene, built.viewer, built.editor);
  // Fills wantsFrame and afterDraw, which EditorHooks leaves empty.
  AddRecorderHooks(program, built.viewer, hooks);
  if (parts) *parts = built;
  return hooks;
}

}  // namespace strata::app
