// Strata's program: opens the window, builds the "Viewer" scene and runs the frame loop
// (events, input snapshot, starts, updates, routines, draw, ImGui, end-of-frame destroys).
#include <SDL.h>
#include <SDL_image.h>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/scene_drawer.h"
#include "app/viewer_scene.h"
#include "audio/mixer.h"
#include "audio/sdl_audio_device.h"
#include "base/log.h"
#include "engine/audio_listener.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/time.h"
#include "layers/text_rasterizer_measurer.h"
#include "net/http_client.h"
#include "playback/espeak_speaker.h"
#include "playback/ffmpeg_video_backend.h"
#include "layers/text_backends.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/label_cache.h"
#include "render/text_rasterizer.h"
#include "settings/file_path_util.h"
#include "ui/imgui_layer.h"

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
  long maxFrames = -1;     // --frames N: quit after N frames (smoke tests)
  double maxSeconds = -1;  // --seconds S: quit after S seconds
  std::string screenshot;  // --screenshot FILE: save the last frame as PNG before quitting
};

// The text layer's speaker: espeak-ng through its own audio source.
class SpokenText final : public strata::layers::TextSpeaker {
 public:
  explicit SpokenText(strata::playback::EspeakSpeaker& speaker) : speaker_(speaker) {}
  void Speak(const std::string& line, float volume) override { speaker_.Speak(line, volume); }

 private:
  strata::playback::EspeakSpeaker& speaker_;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) o.maxFrames = std::strtol(argv[++i], nullptr, 10);
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) o.screenshot = argv[++i];
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) o.maxSeconds = std::strtod(argv[++i], nullptr);
  }
  return o;
}

void SaveScreenshot(strata::render::Renderer& renderer, const std::string& file) {
  auto image = renderer.ReadPixels();
  if (!image) {
    strata::base::LogError("Screenshot failed: " + image.error());
    return;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), image->width, image->height, 32,
                                                      image->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (s && IMG_SavePNG(s, file.c_str()) == 0)
    strata::base::LogInfo("Screenshot saved: " + file);
  else
    strata::base::LogError(std::string("Screenshot failed: ") + SDL_GetError());
  SDL_FreeSurface(s);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace strata;
  Options options = ParseOptions(argc, argv);

  render::GlContextOptions windowOptions;
  windowOptions.visible = true;
  windowOptions.resizable = true;
  windowOptions.vsync = true;
  auto context = render::GlContext::Create(windowOptions);
  if (!context) {
    base::LogError("No window: " + context.error());
    return 1;
  }
  auto renderer = render::GlRenderer::Create();
  if (!renderer) {
    base::LogError("No renderer: " + renderer.error());
    return 1;
  }
  auto rasterizer = render::TextRasterizer::Create();
  if (!rasterizer) base::LogWarning("Text will not be drawn: " + rasterizer.error());
  std::unique_ptr<render::LabelCache> labels;
  if (rasterizer) labels = std::make_unique<render::LabelCache>(**renderer, **rasterizer);
  auto imgui = ui::ImGuiLayer::Create((*context)->Window());
  if (!imgui) base::LogWarning("No editor overlay: " + imgui.error());

  {
    engine::AppPaths paths = engine::AppPaths::ForProgram();
    settings::FilePathUtil::SetDataPath(paths.dataPath);
    engine::SteadyTime clock;
    engine::Input input;
    engine::SeededRandom random;
    engine::Preferences prefs(paths.preferencesFile);
    audio::Mixer mixer(48000);
    auto device = audio::SdlAudioDevice::Open(mixer);
    playback::MixerListener listener(mixer);
    net::HttpClient http;
    playback::VideoBackendFactory videoFactory = playback::FfmpegVideoBackendFactory();
    engine::SceneServices services{&clock, &input, &random, &prefs, &paths};

    std::unique_ptr<layers::RasterizerTextMeasurer> measurer;  // outlives the scene
    playback::EspeakSpeaker speaker;
    SpokenText spoken(speaker);
    engine::Scene templates("Templates", services, /*live=*/false);
    engine::Scene viewer("Viewer", services);
    engine::Scene::SetCurrent(&viewer);
    viewer.Backends().Provide<engine::AudioListener>(&listener);
    viewer.Backends().Provide<render::Renderer>(renderer->get());
    viewer.Backends().Provide<audio::Mixer>(&mixer);
    viewer.Backends().Provide<net::HttpClient>(&http);
    viewer.Backends().Provide<playback::VideoBackendFactory>(&videoFactory);
    if (rasterizer) {
      viewer.Backends().Provide<render::TextRasterizer>(rasterizer->get());
      measurer = std::make_unique<layers::RasterizerTextMeasurer>(**rasterizer);
      viewer.Backends().Provide<layers::TextMeasurer>(measurer.get());
    }
    app::BuildViewerScene(viewer, templates);
    viewer.Backends().Provide<layers::TextSpeaker>(&spoken);
    speaker.AttachTo(*viewer.CreateObject("Speaker"));
    app::SceneDrawer drawer(**renderer, labels.get());

    bool running = true;
    long frames = 0;
    while (running) {
      input.BeginFrame();
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (imgui) (*imgui)->ProcessEvent(e);
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
        Key k;
        bool typing = imgui && (*imgui)->TextFieldHasFocus();
        if (e.type == SDL_KEYDOWN && !typing && MapKey(e.key.keysym.sym, k)) input.Press(k);
        if (e.type == SDL_KEYUP && MapKey(e.key.keysym.sym, k)) input.Release(k);
      }
      http.Poll();
      viewer.BeginFrame();
      viewer.RunStarts();
      viewer.RunUpdates();
      viewer.RunRoutines();
      speaker.Update();
      mixer.Update();

      auto size = (*context)->DrawableSize();
      drawer.Draw(viewer, size.width, size.height);
      if (imgui) {
        (*imgui)->NewFrame();
        (*imgui)->Render();
      }
      bool last = (options.maxFrames >= 0 && ++frames >= options.maxFrames) ||
                  (options.maxSeconds >= 0 && viewer.FrameTimeSeconds() >= options.maxSeconds);
      if (last && !options.screenshot.empty()) SaveScreenshot(**renderer, options.screenshot);
      (*context)->Swap();
      viewer.EndFrame();
      if (last) running = false;
    }
    base::LogInfo(fmt::format("Ran {} frames in {:.1f} s", viewer.FrameIndex(), viewer.FrameTimeSeconds()));
    prefs.Save();
    engine::Scene::SetCurrent(nullptr);
    // The scene's layers release their clips and players before the device and the mixer go.
  }
  labels.reset();
  return 0;
}
