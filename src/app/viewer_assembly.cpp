#include "app/viewer_assembly.h"

#include "recording/video_recorder.h"

namespace strata::app {

SceneHooks BuildViewer(Program& program, engine::Scene& scene, engine::Scene& templates, ViewerParts* parts) {
  ViewerParts built;
  built.viewer = BuildViewerScene(scene, templates);
  built.appearance = BuildAppearance(scene, built.viewer, DefaultLogoFile(scene));
  built.editor = BuildViewerEditor(scene, templates, built.viewer);
  built.settings = BuildSettingsPanel(scene, built.editor.settingsSlot);
  auto hooks = EditorHooks(program, scene, built.viewer, built.editor);
  // The recorder takes what the window shows: the drawn frame with the overlay on it.
  // While it records, every frame is drawn, so each slot has a picture of its own.
  hooks.wantsFrame = [recorder = engine::Ref<recording::VideoRecorder>(built.viewer.videoRecorder)] {
    auto* r = recorder.get();
    return r && r->IsRecording();
  };
  hooks.afterDraw = [&program, recorder = engine::Ref<recording::VideoRecorder>(built.viewer.videoRecorder)] {
    if (!program.FrameDrawn()) return;
    if (auto* r = recorder.get()) {
      const auto size = program.Context().DrawableSize();
      r->CaptureFrame(size.width, size.height);
    }
  };
  if (parts) *parts = built;
  return hooks;
}

}  // namespace strata::app
