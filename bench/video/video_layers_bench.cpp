// N video layers of the 1080p30 clip drawn into a 1920x1080 GL frame at 60 Hz, as a
// composition of video layers plays: frames a second, video frames shown a second and dropped
// per layer (with the causes of the drops), memory per layer and CPU. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" <build>/bench/video/bench_video_layers
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "base/log.h"
#include "playback/picture_upload.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "video/bench_clip.h"
#include "video/video_player.h"

namespace strata::video {
namespace {

using namespace std::chrono_literals;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFps = 30;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Gl {
  std::unique_ptr<render::GlContext> context;
  std::unique_ptr<render::GlRenderer> renderer;
};

Gl* GetGl() {
  static Gl* gl = [] {
    base::Log::Get().SetConsole(false);
    auto* g = new Gl();
    render::GlContextOptions options;
    options.width = kWidth;
    options.height = kHeight;
    auto ctx = render::GlContext::Create(options);
    if (!ctx) {
      std::fprintf(stderr, "no GL context: %s\n", ctx.error().c_str());
      std::exit(1);
    }
    g->context = std::move(*ctx);
    auto r = render::GlRenderer::Create();
    if (!r) {
      std::fprintf(stderr, "no renderer: %s\n", r.error().c_str());
      std::exit(1);
    }
    g->renderer = std::move(*r);
    return g;
  }();
  return gl;
}

// A looping player feeding a render texture, as a media layer's player does.
struct Layer {
  VideoPlayer player;
  render::TextureId texture;
  double uploadSeconds = 0;

  Layer(render::Renderer& renderer, const std::filesystem::path& file) {
    texture = renderer.CreateRenderTexture(0, 0);
    player.SetPlanarFrames(true);
    player.SetFrameSink([this, &renderer](const Picture& picture) {
      if (picture.layout == Picture::Layout::Rgba) {
        (void)renderer.Upload(texture, picture.planes[0].data, picture.width, picture.height);
        return;
      }
      const render::YuvImage image = playback::YuvImageOf(picture);
      const auto t0 = std::chrono::steady_clock::now();
      (void)renderer.UploadYuv(texture, image);
      uploadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    player.SetAudioOutput(48000, [](const float*, size_t n) { return n; });
    player.SetLoop(true);
    player.SetUrl(file.string());
    player.Play();
  }
};

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0;
  loadavg >> one;
  return one;
}

// Keeps the loop at `hz` as the program's frame pacer does when presenting does not wait:
// sleeps to the next tick after each frame, and a frame that ends past its tick starts the
// ticks again from its end instead of hurrying the next ones. `hz` 0: no sleeping at all.
class Pacer {
 public:
  explicit Pacer(int hz) : period_(hz > 0 ? std::chrono::nanoseconds(1000000000 / hz) : std::chrono::nanoseconds(0)) {}
  void EndFrame() {
    if (period_.count() == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!started_ || now >= due_ + period_) {
      started_ = true;
      due_ = now;
      return;
    }
    due_ += period_;
    std::this_thread::sleep_until(due_);
  }

 private:
  std::chrono::nanoseconds period_;
  bool started_ = false;
  std::chrono::steady_clock::time_point due_;
};

struct Spread {
  double min = 1e18, sum = 0, max = 0;
  int n = 0;
  void Add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
    ++n;
  }
  double Avg() const { return n ? sum / n : 0; }
};

// `n` layers in a grid over the frame, each drawn whole, for `run`, at `hz` frames a second
// at most (0: as fast as they go).
void RunLayers(benchmark::State& state, int n, std::chrono::seconds run, int hz) {
  if (Clip1080().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  Gl& gl = *GetGl();
  render::Renderer& renderer = *gl.renderer;
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  const float cellW = static_cast<float>(kWidth) / columns, cellH = static_cast<float>(kHeight) / rows;
  for (auto _ : state) {
    const double load = LoadAverage();
    const double rss0 = ResidentMb();
    std::vector<std::unique_ptr<Layer>> layers;
    for (int i = 0; i < n; ++i) layers.push_back(std::make_unique<Layer>(renderer, Clip1080()));
    double updateSeconds = 0, drawSeconds = 0;
    auto drawFrame = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      for (auto& l : layers) l->player.Update();
      const auto t1 = std::chrono::steady_clock::now();
      updateSeconds += std::chrono::duration<double>(t1 - t0).count();
      renderer.BeginFrame(kWidth, kHeight, {0, 0, 0, 1});
      for (int i = 0; i < n; ++i) {
        render::QuadItem quad = render::QuadItem::Rect((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
        quad.texture = layers[i]->texture;
        renderer.DrawQuad(quad);
      }
      renderer.EndFrame();
      gl.context->Swap();
      drawSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    };
    Pacer pacer(hz);
    // Start-up (opening, and the decoders catching up on the first frames all together)
    // does not count: a second from when every layer showed a frame.
    while (!std::all_of(layers.begin(), layers.end(), [](auto& l) { return l->player.FramesShown() > 0; })) {
      drawFrame();
      pacer.EndFrame();
    }
    for (const auto settled = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < settled;) {
      drawFrame();
      pacer.EndFrame();
    }
    std::vector<uint64_t> shown0;
    std::vector<FrameDrops> drops0;
    for (auto& l : layers) {
      shown0.push_back(l->player.FramesShown());
      drops0.push_back(l->player.DropsByCause());
    }
    updateSeconds = drawSeconds = 0;
    for (auto& l : layers) l->uploadSeconds = 0;
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0, longFrames = 0;
    double peakRss = 0, longestFrame = 0;
    auto frameStart = start;
    // A frame of the loop longer than a video frame lets a video frame go by unshown.
    const double longFrame = 1.0 / kFps;
    while (std::chrono::steady_clock::now() - start < run) {
      drawFrame();
      pacer.EndFrame();
      const auto now = std::chrono::steady_clock::now();
      const double took = std::chrono::duration<double>(now - frameStart).count();
      frameStart = now;
      longestFrame = std::max(longestFrame, took);
      if (took > longFrame) ++longFrames;
      if (++frames % 30 == 0) peakRss = std::max(peakRss, ResidentMb());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Spread shown, dropped;
    FrameDrops causes;
    for (int i = 0; i < n; ++i) {
      shown.Add((layers[i]->player.FramesShown() - shown0[i]) / wall);
      FrameDrops d = layers[i]->player.DropsByCause();
      d.late -= drops0[i].late;
      d.missed -= drops0[i].missed;
      d.overtaken -= drops0[i].overtaken;
      dropped.Add(static_cast<double>(d.Total()));
      causes += d;
    }
    state.SetIterationTime(wall);
    state.counters["load"] = load;
    state.counters["fps"] = frames / wall;
    state.counters["shown_min"] = shown.min;
    state.counters["shown_avg"] = shown.Avg();
    state.counters["shown_max"] = shown.max;
    // Frames dropped per layer over the whole run, and all layers' drops by cause.
    state.counters["drop_min"] = dropped.min;
    state.counters["drop_avg"] = dropped.Avg();
    state.counters["drop_max"] = dropped.max;
    state.counters["drop_late"] = static_cast<double>(causes.late);
    state.counters["drop_missed"] = static_cast<double>(causes.missed);
    state.counters["drop_overtaken"] = static_cast<double>(causes.overtaken);
    state.counters["long_frames"] = longFrames;
    state.counters["longest_ms"] = longestFrame * 1000;
    state.counters["full_rate"] = shown.min >= kFps * 0.98 ? 1 : 0;
    state.counters["mb_per_layer"] = (std::max(peakRss, ResidentMb()) - rss0) / n;
    double uploads = 0;
    for (auto& l : layers) uploads += l->uploadSeconds;
    // Where a frame's time goes: updating the players (of it uploading), drawing and presenting.
    state.counters["update_ms"] = updateSeconds * 1000 / frames;
    state.counters["upload_ms"] = uploads * 1000 / frames;
    state.counters["draw_ms"] = drawSeconds * 1000 / frames;
    state.counters["cpu_per_s"] = (CpuSeconds() - cpu0) / wall;
    for (auto& l : layers) renderer.ReleaseTexture(l->texture);
  }
}

// Paced at 60 Hz as the program is on a display that does not pace it; hz:0 (run it with
// --benchmark_filter) spins as fast as it goes.
void BM_VideoLayers(benchmark::State& state) {
  RunLayers(state, static_cast<int>(state.range(0)), std::chrono::seconds(state.range(1)),
            static_cast<int>(state.range(2)));
}
BENCHMARK(BM_VideoLayers)
    ->ArgsProduct({{1, 4, 8, 16, 24}, {20}, {60}})
    ->ArgNames({"layers", "seconds", "hz"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// One layer in a 60 Hz main loop: the CPU one playing video costs, to set beside
// bench_video's BM_FfmpegNullDecode/threads:1 (its cpu_s is for the clip's 10 s).
void BM_OneLayerCpu(benchmark::State& state) { RunLayers(state, 1, std::chrono::seconds(20), 60); }
BENCHMARK(BM_OneLayerCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace strata::video

BENCHMARK_MAIN();
