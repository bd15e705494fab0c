// Strata's program: opens the window, builds the "Viewer" scene and runs the frame loop
// (events, input snapshot, starts, updates, routines, draw, end-of-frame destroys).
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/viewer_scene.h"
#include "base/log.h"
#include "engine/audio_listener.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/time.h"
#include "settings/file_path_util.h"

namespace {

using strata::engine::Key;

bool MapKey(SDL_Keycode code, Key& out) {
  switch (code) {
    case SDLK_UP: out = Key::Up; return true;
    case SDLK_DOWN: out = Key::Down; return true;
    case SDLK_LEFT: out = Key::Left; return true;
    case SDLK_RIGHT: out = Key::Right; return true;
    case SDLK_LCTRL: out = Key::LeftControl; return true;
    case SDLK_RCTRL: out = Key::RightControl; return true;
    case SDLK_LGUI: out = Key::LeftCommand; return true;
    case SDLK_RGUI: out = Key::RightCommand; return true;
    case SDLK_LSHIFT: out = Key::LeftShift; return true;
    case SDLK_RSHIFT: out = Key::RightShift; return true;
    case SDLK_ESCAPE: out = Key::Escape; return true;
    case SDLK_RETURN: out = Key::Return; return true;
    case SDLK_SPACE: out = Key::Space; return true;
    case SDLK_TAB: out = Key::Tab; return true;
    case SDLK_BACKSPACE: out = Key::Backspace; return true;
    case SDLK_DELETE: out = Key::Delete; return true;
    default: break;
  }
  if (code >= SDLK_a && code <= SDLK_z) {
    out = static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    return true;
  }
  return false;
}

struct Options {
  long maxFrames = -1;  // --frames N: quit after N frames (smoke tests)
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) o.maxFrames = std::strtol(argv[++i], nullptr, 10);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace strata;
  Options options = ParseOptions(argc, argv);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    base::LogError(std::string("SDL could not start: ") + SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("Strata", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    base::LogError(std::string("No window: ") + SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) {
    base::LogError(std::string("No OpenGL 3.3 core context: ") + SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_GL_SetSwapInterval(1);
  base::LogInfo(std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)));

  {
    engine::AppPaths paths = engine::AppPaths::ForProgram();
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    engine::SteadyTime clock;
    engine::Input input;
    engine::SeededRandom random;
    engine::Preferences prefs(paths.preferencesFile);
    engine::NullAudioListener listener;
    engine::SceneServices services{&clock, &input, &random, &prefs, &paths};

    engine::Scene templates("Templates", services, /*live=*/false);
    engine::Scene viewer("Viewer", services);
    engine::Scene::SetCurrent(&viewer);
    viewer.Backends().Provide<engine::AudioListener>(&listener);
    app::BuildViewerScene(viewer, templates);

    bool running = true;
    long frames = 0;
    while (running) {
      input.BeginFrame();
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
        Key k;
        if (e.type == SDL_KEYDOWN && MapKey(e.key.keysym.sym, k)) input.Press(k);
        if (e.type == SDL_KEYUP && MapKey(e.key.keysym.sym, k)) input.Release(k);
      }
      viewer.BeginFrame();
      viewer.RunStarts();
      viewer.RunUpdates();
      viewer.RunRoutines();

      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(window, &w, &h);
      glViewport(0, 0, w, h);
      engine::Color bg = app::kViewerBackground;
      if (auto* cam = engine::Camera::Main(viewer)) bg = cam->backgroundColor;
      glClearColor(bg.r, bg.g, bg.b, bg.a);
      glClear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(window);

      viewer.EndFrame();
      if (options.maxFrames >= 0 && ++frames >= options.maxFrames) running = false;
    }
    prefs.Save();
  }

  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
