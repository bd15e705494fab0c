// The running program: the window, the backends that live as long as the process (renderer,
// text, mixer and audio device, HTTP client, video decoding, speech, preferences, window
// operations), the scene that runs now, and the frame sequence. Scenes are built by name from
// builders registered by main(); a switch requested during a frame is carried out after that
// frame. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/frame_pacer.h"
#include "app/frame_stats.h"
#include "app/options.h"
#include "app/scene_drawer.h"
#include "audio/mixer.h"
#include "audio/audio_device.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/scene_loader.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "layers/text_rasterizer_measurer.h"
#include "net/http_client.h"
#include "os/analytics.h"
#include "os/credential_store.h"
#include "os/url_opener.h"
#include "os/window_options.h"
#include "playback/espeak_speaker.h"
#include "playback/ffmpeg_video_backend.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/label_cache.h"
#include "render/text_rasterizer.h"
#include "ui/imgui_layer.h"

union SDL_Event;

namespace strata::editor {
class FileBrowser;
}

namespace strata::app {

class Program;

// What a scene adds to the frame sequence. Every hook is optional.
struct SceneHooks {
  std::function<void(const SDL_Event&)> onEvent;  // each window event, after ImGui has seen it
  std::function<void()> drawUi;                   // between ImGui's NewFrame and Render
  std::function<void()> afterUi;                  // after ImGui's Render: dispatch queued actions
  std::function<void()> afterDraw;                // after drawing, before the swap (capture); every
                                                  // frame, drawn or not (Program::FrameDrawn)
  std::function<bool()> wantsFrame;               // true: draw this frame even when it would look
                                                  // like the last one (a recording, a pixel check)
  std::function<void()> beforeEnd;                // the scene is about to be destroyed
};

// Builds the scene's objects into `scene` (with `templates` as its template store) and returns
// its hooks. Backends are already provided in the scene's registry.
using SceneBuilder = std::function<SceneHooks(Program&, engine::Scene& scene, engine::Scene& templates)>;

class Program {
 public:
  // Opens the window and the backends; nullptr with an error line when there is no window.
  static std::unique_ptr<Program> Create(const Options& options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void RegisterScene(std::string name, SceneBuilder builder);
  // Runs frames from scene `first` until the window closes or the options' limit; returns the
  // process exit code.
  int Run(const std::string& first);
  // Carried out after the current frame: the running scene ends with all its objects, routines
  // and requests, and `name` is built. Unknown names are logged and ignored.
  void RequestScene(std::string name);
  void RequestQuit() { quit_ = true; }
  // Whether the frame now ending was drawn and will be presented; a frame that would have looked
  // like the one drawn last is not drawn again, and the window keeps showing that one.
  bool FrameDrawn() const { return frameDrawn_; }

  engine::Scene* CurrentScene() { return scene_.get(); }
  render::GlContext& Context() { return *context_; }
  render::Renderer& GetRenderer() { return *renderer_; }
  audio::Mixer& GetMixer() { return mixer_; }
  net::HttpClient& Http() { return http_; }
  ui::ImGuiLayer* ImGui() { return imgui_.get(); }
  engine::Preferences& Prefs() { return prefs_; }
  const engine::AppPaths& Paths() const { return paths_; }
  const Options& GetOptions() const { return options_; }
  // The folder of the preferences file, where deployment settings live too.
  std::filesystem::path ConfigFolder() const;

 private:
  explicit Program(const Options& options);
  bool BuildScene(const std::string& name);
  void EndScene();
  void ProvideBackends(engine::Scene& scene);
  // One frame: events, input, starts, updates, routines, sound, draw, UI, swap, end of frame.
  bool RunFrame();
  void PrintStats() const;

  Options options_;
  std::unique_ptr<render::GlContext> context_;
  std::unique_ptr<render::GlRenderer> renderer_;
  std::unique_ptr<render::TextRasterizer> rasterizer_;
  std::unique_ptr<render::LabelCache> labels_;
  std::unique_ptr<ui::ImGuiLayer> imgui_;
  std::unique_ptr<os::SdlWindowOptions> windowOptions_;

  engine::AppPaths paths_;
  engine::SteadyTime clock_;
  engine::Input input_;
  engine::SeededRandom random_;
  engine::Preferences prefs_;
  audio::Mixer mixer_{48000};
  std::unique_ptr<audio::AudioDevice> device_;
  playback::MixerListener listener_{mixer_};
  net::HttpClient http_;
  playback::VideoBackendFactory videoFactory_;
  std::unique_ptr<layers::RasterizerTextMeasurer> measurer_;
  playback::EspeakSpeaker speaker_;
  std::unique_ptr<class SpokenText> spoken_;
  std::unique_ptr<SceneDrawer> drawer_;
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<editor::FileBrowser> browser_;  // the scenes' file dialog
  std::unique_ptr<os::CredentialStore> credentials_;
  std::unique_ptr<os::Analytics> analytics_;
  os::UrlOpener urlOpener_;
  // What components ask for: a scene by name, or the end.
  class Loader final : public engine::SceneLoader {
   public:
    explicit Loader(Program& program) : program_(program) {}
    void LoadScene(const std::string& name) override { program_.RequestScene(name); }
    void Quit() override { program_.RequestQuit(); }

   private:
    Program& program_;
  } loader_{*this};

  std::map<std::string, SceneBuilder> builders_;
  std::unique_ptr<engine::Scene> templates_;
  std::unique_ptr<engine::Scene> scene_;
  SceneHooks hooks_;
  std::string pendingScene_;
  bool quit_ = false;
  bool redraw_ = true;  // the next frame is drawn whatever it looks like
  bool frameDrawn_ = false;
  std::uint64_t uiDrawn_ = 0;
  long frames_ = 0;
  FrameStats stats_;
  engine::Nanos runStart_ = 0;
};

}  // namespace strata::app
