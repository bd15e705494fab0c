// Strata's program: reads the command line, opens the window and the backends, registers the
// scenes built in code and runs the frame loop from the opening screen.
#include <cstdio>
#include <string>
#include <vector>

#include "app/appearance_scene.h"
#include "app/opening_hooks.h"
#include "app/options.h"
#include "app/program.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"

int main(int argc, char** argv) {
  using namespace strata;
  // Starts past argv[0], since ParseOptions expects the options alone.
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParsedOptions parsed = app::ParseOptions(args);
  if (parsed.help) {
    std::fputs(app::HelpText().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "strata: %s\nTry 'strata --help' for the options.\n", parsed.error.c_str());
    return 2;
  }
  // Create logs the reason when it gives up, so only the exit code is left to set here.
  auto program = app::Program::Create(parsed.options);
  if (!program) return 1;
  // Registering only stores the builder; it runs when the scene is opened by name. The order
  // inside matters: the appearance and the editor take the viewer, the settings panel takes the
  // editor's slot, and the recorder extends the hooks that EditorHooks returned.
  program->RegisterScene("Viewer", [](app::Program& p, engine::Scene& scene, engine::Scene& templates) {
    auto viewer = app::BuildViewerScene(scene, templates);
    app::BuildAppearance(scene, viewer, app::DefaultLogoFile(scene));
    auto editor = app::BuildViewerEditor(scene, templates, viewer);
    app::BuildSettingsPanel(scene, editor.settingsSlot);
    auto hooks = app::EditorHooks(p, scene, viewer, editor);
    app::AddRecorderHooks(p, viewer, hooks);
    return hooks;
  });
  program->RegisterScene(app::kOpeningSceneName, [](app::Program& p, engine::Scene& scene, engine::Scene& templates) {
    return app::BuildOpeningHooks(p, scene, templates);
  });
  return program->Run(app::kOpeningSceneName);
}
