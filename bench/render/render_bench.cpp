// Frame time of the GL renderer at 1920x1080: five full-screen textured quads and twenty
// outlined labels that do not change between frames (so they must cost no rasterisation);
// and what one frame of each kind of full-screen draw costs the whole process, the GL
// driver's threads included, so that a software rasterizer's cost per kind shows.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/label_cache.h"
#include "render/shader_catalog.h"
#include "render/text_rasterizer.h"

namespace strata::render {
namespace {

// Runs several benchmarks against one scene that is built on first use and shared by all of them,
// so state left in its caches, textures or pending readbacks carries over from one run to the
// next. Most frame benchmarks go through DrawFrame, which draws the quads, then the labels, then
// calls an optional hook before the swap. They draw one frame before the timed loop, so first-use
// work such as label rasterisation stays out of the figures. BM_DrawCost builds its own frames and
// measures process CPU as well as time.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kQuads = 5, kLabels = 20;

// The label cache is built on the renderer and the rasterizer, and the renderer needs the context,
// so the members are declared in that order and would be destroyed in reverse.
struct Scene {
  std::unique_ptr<GlContext> context;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<TextRasterizer> rasterizer;
  std::unique_ptr<LabelCache> labels;
  std::vector<TextureId> pictures;
  TextureId video;
  std::vector<uint8_t> videoFrame;
  TextStyle style;
  MaterialId swirl;
  std::vector<uint8_t> luma, chroma;  // a 4:2:0 video picture
  YuvImage yuv;
};

// The scene is made by the first caller and never deleted, so no GL teardown runs at exit. A
// failed step ends the whole program, since no benchmark here can run without it.
Scene* GetScene() {
  static Scene* scene = [] {
    base::Log::Get().SetConsole(false);
    auto* s = new Scene();
    GlContextOptions options;
    options.width = kWidth;
    options.height = kHeight;
    auto ctx = GlContext::Create(options);
    if (!ctx) {
      std::fprintf(stderr, "no GL context: %s\n", ctx.error().c_str());
      std::exit(1);
    }
    s->context = std::move(*ctx);
    auto r = GlRenderer::Create();
    if (!r) {
      std::fprintf(stderr, "no renderer: %s\n", r.error().c_str());
      std::exit(1);
    }
    s->renderer = std::move(*r);
    std::fprintf(stderr, "GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    auto text = TextRasterizer::Create();
    if (!text) {
      std::fprintf(stderr, "no font: %s\n", text.error().c_str());
      std::exit(1);
    }
    s->rasterizer = std::move(*text);
    s->labels = std::make_unique<LabelCache>(*s->renderer, *s->rasterizer);
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int i = 0; i < kQuads; ++i) {
      for (size_t p = 0; p < px.size(); p += 4) {
        // The cast keeps the low byte, which gives repeating stripes that differ by picture: red
        // grows by 4 per pixel in picture 0 and repeats after 64 pixels, and by 8 in picture 1,
        // repeating after 32.
        px[p] = static_cast<uint8_t>(p * (i + 1));
        px[p + 1] = static_cast<uint8_t>(p >> 12);
        px[p + 2] = static_cast<uint8_t>(i * 50);
        px[p + 3] = 255;
      }
      TextureId t = s->renderer->CreateTexture(kWidth, kHeight);
      (void)s->renderer->Upload(t, px.data(), kWidth, kHeight);
      s->pictures.push_back(t);
    }
    s->video = s->renderer->CreateRenderTexture(kWidth, kHeight);
    // px still holds the last picture made by the loop, so the video frame looks like picture 4.
    s->videoFrame = px;
    auto swirl = s->renderer->CreateMaterial(*FindShader("Shaders/SpiralEffect"));
    if (!swirl) std::exit(1);
    s->swirl = *swirl;
    s->luma.resize(static_cast<size_t>(kWidth) * kHeight);
    s->chroma.resize(s->luma.size() / 4);
    for (size_t i = 0; i < s->luma.size(); ++i) s->luma[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < s->chroma.size(); ++i) s->chroma[i] = static_cast<uint8_t>(i >> 4);
    s->yuv.width = kWidth;
    s->yuv.height = kHeight;
    s->yuv.planes[0] = {s->luma.data(), kWidth, kWidth, kHeight};
    s->yuv.planes[1] = s->yuv.planes[2] = {s->chroma.data(), kWidth / 2, kWidth / 2, kHeight / 2};
    s->style.fontSize = 36;
    s->style.fill = {1, 1, 1, 1};
    s->style.outline = {0, 0, 0, 1};
    s->style.outlineWidth = 2;
    return s;
  }();
  return scene;
}

void DrawFrame(Scene& s, bool withVideo, const std::function<void()>& beforeSwap = {}) {
  GlRenderer& r = *s.renderer;
  r.BeginFrame(kWidth, kHeight, Color{0.1f, 0.1f, 0.2f, 1});
  for (int i = 0; i < kQuads; ++i) {
    QuadItem q = QuadItem::Rect(0, 0, kWidth, kHeight);
    // The video takes the place of the bottom quad, so the number of quads and the blending over
    // it stay the same with or without video.
    q.texture = (withVideo && i == 0) ? s.video : s.pictures[i];
    q.color = Color{1, 1, 1, 0.6f};
    r.DrawQuad(q);
  }
  for (int i = 0; i < kLabels; ++i) {
    auto label = s.labels->Get(static_cast<uint64_t>(i), "Label number " + std::to_string(i), s.style);
    if (!label || !label->texture) continue;
    // Four columns and five rows: label 7 is in column 3, row 1, at x = 40 + 3 * 460 = 1420 and y
    // = 40 + 200 = 240.
    QuadItem q = QuadItem::Rect(40.0f + (i % 4) * 460, 40.0f + (i / 4) * 200, static_cast<float>(label->width),
                                static_cast<float>(label->height));
    q.texture = label->texture;
    r.DrawQuad(q);
  }
  r.EndFrame();
  // The hook has to run before the swap, because the back buffer's contents are undefined after
  // it.
  if (beforeSwap) beforeSwap();
  s.context->Swap();
  // Without this wait the loop would time only the queuing of commands, not the drawing.
  glFinish();
}

void BM_Frame1080p(benchmark::State& state) {
  Scene& s = *GetScene();
  DrawFrame(s, false);  // first frame rasterises the labels
  // Counted after the first frame, so the figure below covers timed frames only. It is 0 while the
  // cache serves all labels; 20 would mean that each one is rasterised every frame.
  const int before = s.labels->RasterizeCount();
  for (auto _ : state) DrawFrame(s, false);
  state.counters["rasterisations_per_frame"] =
      benchmark::Counter(s.labels->RasterizeCount() - before) / static_cast<double>(state.iterations());
  state.counters["draw_calls"] = s.renderer->DrawCallsThisFrame();
  // A rate counter is divided by the elapsed real time: 300 frames in 2 s show as 150.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with one picture fed a new 1920x1080 video frame each time.
void BM_Frame1080pWithVideoUpload(benchmark::State& state) {
  Scene& s = *GetScene();
  DrawFrame(s, true);
  for (auto _ : state) {
    (void)s.renderer->Upload(s.video, s.videoFrame.data(), kWidth, kHeight);
    DrawFrame(s, true);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame1080pWithVideoUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the video frame given as 4:2:0 planes, turned into colour by the renderer.
void BM_Frame1080pWithYuvUpload(benchmark::State& state) {
  Scene& s = *GetScene();
  DrawFrame(s, true);
  for (auto _ : state) {
    (void)s.renderer->UploadYuv(s.video, s.yuv);
    DrawFrame(s, true);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame1080pWithYuvUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame read back for the screen recorder: begun before the swap, taken (when done)
// the frame after, as the recorder does; and, for comparison, read at once.
void BM_Frame1080pWithReadback(benchmark::State& state) {
  Scene& s = *GetScene();
  const bool sync = state.range(0) != 0;
  Image picture;
  int64_t taken = 0;
  // In the asynchronous case the take comes before the begin, so a frame can only collect a
  // picture begun by an earlier one. If none is ready the frame goes on without it, and taken does
  // not grow.
  auto readBack = [&] {
    if (sync) {
      auto image = s.renderer->ReadPixels();
      taken += image ? 1 : 0;
      return;
    }
    if (s.renderer->TakeFrameReadback(picture)) ++taken;
    s.renderer->BeginFrameReadback();
  };
  DrawFrame(s, false, readBack);
  for (auto _ : state) DrawFrame(s, false, readBack);
  // Empties the readbacks still pending, uncounted. The renderer is shared, so leftovers would
  // otherwise be counted in the next run.
  while (s.renderer->TakeFrameReadback(picture, true)) {
  }
  // The extra 1 is the frame before the loop. With 99 iterations, reading at once gives 100 / 100
  // = 1, while the asynchronous way reaches 99 / 100 = 0.99 if each picture is ready one frame
  // later, as the first frame has nothing to take.
  state.counters["taken_per_frame"] = static_cast<double>(taken) / static_cast<double>(state.iterations() + 1);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame1080pWithReadback)->Arg(0)->Arg(1)->ArgName("sync")->Unit(benchmark::kMillisecond)->UseRealTime();

// What a label costs when it does change: one outlined rasterisation and upload.
void BM_LabelChange(benchmark::State& state) {
  Scene& s = *GetScene();
  int n = 0;
  for (auto _ : state) {
    // Key 1000 lies outside the keys 0 to 19 that DrawFrame uses, so the frame's labels are not
    // displaced. The counter makes the text new each time, which keeps the cache from answering
    // with the old label.
    auto label = s.labels->Get(1000, "Changing label " + std::to_string(n++), s.style);
    benchmark::DoNotOptimize(label);
  }
  // n restarts at 0 in each run. After a run of one iteration the key would still hold "Changing
  // label 0", the very text the next run asks for first.
  s.labels->Release(1000);
}
BENCHMARK(BM_LabelChange)->Unit(benchmark::kMicrosecond);

// Read-back of a whole frame, as the screen recorder does once per recorded frame.
void BM_ReadPixels1080p(benchmark::State& state) {
  Scene& s = *GetScene();
  s.renderer->BeginFrame(kWidth, kHeight, Color{0, 0, 0, 1});
  QuadItem q = QuadItem::Rect(0, 0, kWidth, kHeight);
  q.texture = s.pictures[0];
  s.renderer->DrawQuad(q);
  s.renderer->EndFrame();
  // The frame is drawn once and not swapped, so every iteration reads the same picture and no
  // drawing is repeated in the loop.
  for (auto _ : state) {
    auto image = s.renderer->ReadPixels();
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ReadPixels1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Full-screen draws of one kind a frame (a picture, a video picture given as planes, a
// translucent stack, a swirl), with the process CPU each frame costs.
enum Kind { kClearOnly, kPictureOpaque, kPictureBlended, kYuvFull, kYuvFullBlended, kYuvHalf, kFourBlended, kSwirlBlended, kFourWithSwirl };

void BM_DrawCost(benchmark::State& state) {
  Scene& r = *GetScene();
  const auto kind = static_cast<Kind>(state.range(0));
  auto frame = [&] {
    if (kind >= kYuvFull) (void)r.renderer->UploadYuv(r.video, r.yuv);
    r.renderer->BeginFrame(kWidth, kHeight, Color{0.1f, 0.1f, 0.2f, 1});
    if (kind == kFourBlended || kind == kSwirlBlended || kind == kFourWithSwirl) {
      const int count = kind == kSwirlBlended ? 1 : 4;
      for (int i = 0; i < count; ++i) {
        QuadItem q = QuadItem::Rect(0, 0, kWidth, kHeight);
        q.texture = r.pictures[0];
        q.color.a = 0.6f;
        if (kind != kFourBlended && i == count / 2) q.material = r.swirl;
        r.renderer->DrawQuad(q);
      }
    } else if (kind != kClearOnly) {
      // Half of each side is 960x540, a quarter of the pixels, while the planes are still uploaded
      // at full size. Compared with kYuvFull, this separates the cost of drawing from that of
      // uploading.
      const float side = kind == kYuvHalf ? 0.5f : 1.f;
      QuadItem q = QuadItem::Rect(0, 0, kWidth * side, kHeight * side);
      q.texture = kind >= kYuvFull ? r.video : r.pictures[0];
      if (kind == kPictureBlended || kind == kYuvFullBlended) q.color.a = 0.6f;
      r.renderer->DrawQuad(q);
    }
    r.renderer->SetTime(2.5);
    r.renderer->EndFrame();
    r.context->Swap();
    glFinish();
  };
  frame();
  // Read after the first frame, so only the loop's frames count: 0.5 s of CPU over 100 iterations
  // gives 5 ms per frame.
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) frame();
  state.counters["draw_calls"] = r.renderer->DrawCallsThisFrame();
  state.counters["cpu_ms_per_frame"] = (ProcessCpuSeconds() - cpu0) * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawCost)
    ->ArgName("kind")
    ->DenseRange(kClearOnly, kFourWithSwirl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace strata::render

BENCHMARK_MAIN();
