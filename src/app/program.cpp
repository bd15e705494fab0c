/*
 * Owns the window, the backends and the current scene, and drives them frame by frame. Create sets
 * up what outlives any one scene; Run builds the first scene, calls RunFrame until it returns
 * false and changes scenes between frames. Each frame feeds input to the scene, updates it,
 * prepares its picture and the overlay, and presents only if something differs from what was last
 * drawn. Scenes borrow their backends from the program, so the scene has to end before those are
 * destroyed.
 */
#include "app/program.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/sdl_audio_device.h"
#include "base/log.h"
#include "editor/file_browser.h"
#include "engine/audio_listener.h"
#include "layers/base_layer.h"
#include "layers/text_backends.h"
#include "playback/video_player.h"
#include "settings/file_path_util.h"

namespace strata::app {

namespace fs = std::filesystem;
using engine::Key;

namespace {

// Writes to out only when it returns true; callers must not read it otherwise.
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
  // Relies on the letters being consecutive in both enumerations: SDLK_c is 2 past SDLK_a and so
  // becomes Key::A + 2.
  if (code >= SDLK_a && code <= SDLK_z) {
    out = static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    return true;
  }
  return false;
}

void SaveScreenshot(render::Renderer& renderer, const std::string& file) {
  auto image = renderer.ReadPixels();
  if (!image) {
    base::LogError("Screenshot failed: " + image.error());
    return;
  }
  // The surface borrows the pixels of image and does not copy them, so image has to stay alive
  // until the surface is freed. The row length is width * 4, four bytes a pixel without padding.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(image->rgba.data(), image->width, image->height, 32,
                                                      image->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (s && IMG_SavePNG(s, file.c_str()) == 0)
    base::LogInfo("Screenshot saved: " + file);
  else
    base::LogError(std::string("Screenshot failed: ") + SDL_GetError());
  // SDL_FreeSurface ignores null, so the path where no surface was created needs no branch of its
  // own.
  SDL_FreeSurface(s);
}

}  // namespace

// The text layer's speaker: espeak-ng through its own audio source.
class SpokenText final : public layers::TextSpeaker {
 public:
  explicit SpokenText(playback::EspeakSpeaker& speaker) : speaker_(speaker) {}
  void Speak(const std::string& line, float volume) override { speaker_.Speak(line, volume); }

 private:
  // Held by reference: the speaker belongs to the Program and must outlive this adapter.
  playback::EspeakSpeaker& speaker_;
};

// The preferences are opened from paths_, so paths_ must be declared before prefs_ in the class;
// members are initialised in order of declaration, not in the order written here.
Program::Program(const Options& options)
    : options_(options), paths_(engine::AppPaths::ForProgram()), prefs_(paths_.preferencesFile) {}

// A window and a renderer are required, and failing to get either returns nullptr. Text and the
// editor overlay are optional: their members stay null, and later code tests for that. On an early
// return the destructor runs on the partly built program.
std::unique_ptr<Program> Program::Create(const Options& options) {
  std::unique_ptr<Program> p(new Program(options));
  render::GlContextOptions windowOptions;
  windowOptions.visible = true;
  windowOptions.resizable = true;
  windowOptions.vsync = true;
  auto context = render::GlContext::Create(windowOptions);
  if (!context) {
    base::LogError("No window: " + context.error());
    return nullptr;
  }
  p->context_ = std::move(*context);
  p->windowOptions_ = std::make_unique<os::SdlWindowOptions>(p->context_->Window());
  // Comes after the window, because the renderer's OpenGL calls need the context made above.
  auto renderer = render::GlRenderer::Create();
  if (!renderer) {
    base::LogError("No renderer: " + renderer.error());
    return nullptr;
  }
  p->renderer_ = std::move(*renderer);
  auto rasterizer = render::TextRasterizer::Create();
  if (rasterizer) {
    p->rasterizer_ = std::move(*rasterizer);
    p->labels_ = std::make_unique<render::LabelCache>(*p->renderer_, *p->rasterizer_);
    p->measurer_ = std::make_unique<layers::RasterizerTextMeasurer>(*p->rasterizer_);
  } else {
    base::LogWarning("Text will not be drawn: " + rasterizer.error());
  }
  auto imgui = ui::ImGuiLayer::Create(p->context_->Window());
  if (imgui)
    p->imgui_ = std::move(*imgui);
  else
    base::LogWarning("No editor overlay: " + imgui.error());

  settings::FilePathUtil::SetDataPath(p->paths_.dataPath);
  p->device_ = audio::SdlAudioDevice::Open(p->mixer_);
  p->videoFactory_ = playback::FfmpegVideoBackendFactory();
  p->spoken_ = std::make_unique<SpokenText>(p->speaker_);
  // labels_ is null when there is no rasterizer, and the drawer is handed that null pointer.
  p->drawer_ = std::make_unique<SceneDrawer>(*p->renderer_, p->labels_.get());
  const double refresh = p->context_->RefreshRate();
  if (!p->context_->SwapWaits()) base::LogInfo("Presenting does not wait for the display: frames are paced by sleeping");
  // The pacer gets its clock and its sleep function from outside, plus whether swapping already
  // waits for the display.
  p->pacer_ = std::make_unique<FramePacer>(
      p->clock_, [](engine::Nanos d) { std::this_thread::sleep_for(std::chrono::nanoseconds(d)); }, refresh,
      p->context_->SwapWaits());
  base::LogInfo(fmt::format("Frames at {:.0f} Hz", 1.0 / engine::ToSeconds(p->pacer_->Period())));
  p->browser_ = std::make_unique<editor::FileBrowser>(p->paths_.dataPath);
  p->credentials_ = os::OpenCredentialStore(fs::path(p->paths_.persistentDataPath) / "credentials.json");
  p->analytics_ = std::make_unique<os::LocalAnalytics>(os::DefaultAnalyticsFile(p->paths_.persistentDataPath));
  return p;
}

Program::~Program() {
  // Comes first, while the backends that the scene's objects use still exist. It returns at once
  // if no scene was built, as when Create gave up early.
  EndScene();
  prefs_.Save();
  // The scene's layers have released their clips and players; the device goes before the mixer,
  // the label cache before the renderer and the rasterizer.
  device_.reset();
  drawer_.reset();
  labels_.reset();
}

std::filesystem::path Program::ConfigFolder() const {
  return std::filesystem::path(paths_.preferencesFile).parent_path();
}

// Registering a name again replaces its earlier builder.
void Program::RegisterScene(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

// Only notes the name. Run changes the scene after the current frame has ended, so code inside the
// scene can call this without destroying itself. Of several requests in one frame the last counts.
void Program::RequestScene(std::string name) { pendingScene_ = std::move(name); }

// Hands the scene plain pointers to objects the program owns, each under the interface named in
// the type argument.
void Program::ProvideBackends(engine::Scene& scene) {
  auto& b = scene.Backends();
  b.Provide<engine::AudioListener>(&listener_);
  b.Provide<render::Renderer>(renderer_.get());
  b.Provide<audio::Mixer>(&mixer_);
  b.Provide<net::HttpClient>(&http_);
  b.Provide<os::WindowOptions>(windowOptions_.get());
  b.Provide<playback::VideoBackendFactory>(&videoFactory_);
  b.Provide<layers::TextSpeaker>(spoken_.get());
  b.Provide<engine::SceneLoader>(&loader_);
  b.Provide<os::CredentialStore>(credentials_.get());
  b.Provide<os::Analytics>(analytics_.get());
  b.Provide<os::UrlOpener>(&urlOpener_);
  // The browser is drawn only as part of the overlay, so without ImGui it is not offered to the
  // scene.
  if (imgui_) b.Provide<engine::FileDialog>(browser_.get());
  if (rasterizer_) {
    b.Provide<render::TextRasterizer>(rasterizer_.get());
    b.Provide<layers::TextMeasurer>(measurer_.get());
  }
}

bool Program::BuildScene(const std::string& name) {
  // An unknown name is refused before anything is created.
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    base::LogError("No scene named " + name);
    return false;
  }
  engine::SceneServices services{&clock_, &input_, &random_, &prefs_, &paths_};
  templates_ = std::make_unique<engine::Scene>("Templates", services, /*live=*/false);
  scene_ = std::make_unique<engine::Scene>(name, services);
  engine::Scene::SetCurrent(scene_.get());
  // Backends and the current scene are set before the builder runs, so what it creates can already
  // look them up.
  ProvideBackends(*scene_);
  hooks_ = it->second(*this, *scene_, *templates_);
  // Nothing of the new scene has been drawn yet, so its first frame must be.
  redraw_ = true;
  speaker_.AttachTo(*scene_->CreateObject("Speaker"));
  return true;
}

void Program::EndScene() {
  if (!scene_) return;
  // Called while the scene still exists, so the hook can reach its objects.
  if (hooks_.beforeEnd) hooks_.beforeEnd();
  // An open dialog's callbacks belong to the scene that goes.
  if (browser_) browser_->Abandon();
  // The hooks capture references and pointers into the scene, so they go before it does.
  hooks_ = {};
  // The scene goes before its templates, since its objects may point at them, as the floating
  // texts do at their prefab.
  scene_.reset();
  templates_.reset();
  engine::Scene::SetCurrent(nullptr);
}

bool Program::RunFrame() {
  const engine::Nanos frameStart = clock_.Now();
  engine::Scene& scene = *scene_;
  bool running = true;
  input_.BeginFrame();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (imgui_) imgui_->ProcessEvent(e);
    if (e.type == SDL_QUIT) running = false;
    // Shown, exposed, resized, moved: the window system may have lost what the window showed.
    if (e.type == SDL_WINDOWEVENT) redraw_ = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
    Key k;
    // Keys are shortcuts only while no widget, popup or dialog holds the keyboard.
    bool typing = (imgui_ && imgui_->WantsKeyboard()) || browser_->IsOpen();
    // Only presses are held back while typing. Releases below pass regardless, so a key pressed
    // before a text field took the keyboard does not stay down.
    if (e.type == SDL_KEYDOWN && !typing && MapKey(e.key.keysym.sym, k)) input_.Press(k);
    if (e.type == SDL_KEYUP && MapKey(e.key.keysym.sym, k)) input_.Release(k);
    if (e.type == SDL_MOUSEMOTION) input_.MovePointer(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
    if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.button == SDL_BUTTON_LEFT) {
      input_.MovePointer(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (e.type == SDL_MOUSEBUTTONDOWN)
        input_.PressPointer();
      else
        input_.ReleasePointer();
    }
    // Scene hooks see every event, after the shared input state has been updated.
    if (hooks_.onEvent) hooks_.onEvent(e);
  }
  http_.Poll();
  scene.BeginFrame();
  scene.RunStarts();
  scene.RunUpdates();
  scene.RunRoutines();
  speaker_.Update();
  mixer_.Update();

  auto size = context_->DrawableSize();
  // Prepares without drawing, so the looks can be compared with those on screen before deciding
  // whether to draw.
  drawer_->Prepare(scene, size.width, size.height);
  std::uint64_t uiLook = 0;
  if (imgui_) {
    imgui_->NewFrame();
    if (hooks_.drawUi) hooks_.drawUi();
    int w = 0, h = 0;
    SDL_GetWindowSize(context_->Window(), &w, &h);
    browser_->Draw(static_cast<float>(w), static_cast<float>(h));
    uiLook = imgui_->Finish();
  }
  if (hooks_.afterUi) hooks_.afterUi();
  browser_->DispatchQueued();
  // The count is raised before the test, so with a limit of 3 the third frame is the last. Frames
  // are counted only when such a limit is set.
  bool last = (options_.maxFrames >= 0 && ++frames_ >= options_.maxFrames) ||
              (options_.maxSeconds >= 0 && scene.FrameTimeSeconds() >= options_.maxSeconds);
  // The last frame is drawn in any case, so a screenshot has a current picture to read. wantsFrame
  // is asked only if no earlier reason applies.
  frameDrawn_ = redraw_ || last || !drawer_->PreparedLooksDrawn() || uiLook != uiDrawn_ ||
                (hooks_.wantsFrame && hooks_.wantsFrame());
  if (frameDrawn_) {
    drawer_->DrawPrepared();
    if (imgui_) imgui_->DrawFinished();
    // Updated only on drawn frames, so a skipped frame is still compared with the overlay that is
    // on screen.
    uiDrawn_ = uiLook;
    redraw_ = false;
  }
  if (hooks_.afterDraw) hooks_.afterDraw();
  // Read before the swap, because the back buffer's contents are undefined after it.
  if (last && !options_.screenshot.empty()) SaveScreenshot(*renderer_, options_.screenshot);
  // Stays empty on a skipped frame, which tells the pacer that no swap took place.
  std::optional<engine::Nanos> swapNanos;
  const engine::Nanos swapStart = clock_.Now();
  if (frameDrawn_) {
    context_->Swap();
    swapNanos = clock_.Now() - swapStart;
  }
  // Measured before the pacer runs, so its sleep does not count as frame time.
  if (options_.stats) stats_.AddFrame(frameDrawn_, clock_.Now() - frameStart);
  scene.EndFrame();
  // The last frame is not paced, as no other follows it.
  if (!last) pacer_->EndFrame(swapNanos);
  return running && !last && !quit_;
}

// Frame counts cover the whole run, but the video figures come from the scene open at the end, so
// this must run before that scene is destroyed.
void Program::PrintStats() const {
  std::vector<VideoLayerStats> videos;
  for (auto& root : scene_->Roots())
    root->Walk([&](engine::GameObject& obj) {
      for (auto* player : obj.GetComponents<playback::VideoPlayer>()) {
        // Every media layer has a player; those that never had a video to play are left out.
        if (player->url.empty() && player->FramesShown() + player->FramesDropped() == 0) continue;
        auto* layer = obj.GetComponent<layers::BaseLayer>();
        videos.push_back({layer ? layer->GetLayerName() : obj.Name(), player->FramesShown(), player->FramesDropped()});
      }
    });
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time are added over all threads, so the result can exceed the wall time: 3 s
  // of CPU in 2 s is reported as 1.50 cores.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::fputs(stats_.Report(engine::ToSeconds(clock_.Now() - runStart_), cpu, videos).c_str(), stdout);
  std::fflush(stdout);
}

int Program::Run(const std::string& first) {
  runStart_ = clock_.Now();
  if (!BuildScene(first)) return 1;
  while (RunFrame()) {
    // A request made in the frame that ends the loop is not carried out.
    if (pendingScene_.empty()) continue;
    std::string next = std::move(pendingScene_);
    // A moved-from string has unspecified contents, so it is cleared explicitly; otherwise the
    // same request might be seen again.
    pendingScene_.clear();
    // Checked before EndScene, so a wrong name leaves the current scene running and the build
    // below finds its builder.
    if (!builders_.count(next)) {
      base::LogError("No scene named " + next);
      continue;
    }
    base::LogInfo(fmt::format("Ran {} frames in {:.1f} s", scene_->FrameIndex(), scene_->FrameTimeSeconds()));
    EndScene();
    BuildScene(next);
  }
  base::LogInfo(fmt::format("Ran {} frames in {:.1f} s", scene_->FrameIndex(), scene_->FrameTimeSeconds()));
  if (options_.stats) PrintStats();
  return 0;
}

}  // namespace strata::app
