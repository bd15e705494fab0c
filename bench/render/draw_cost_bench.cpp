// What one 1920x1080 frame costs the whole process (the GL driver's threads included) for the
// kinds of full-screen draw a composition makes, so that software GL's cost per kind shows:
//   xvfb-run -a -s "-screen 0 1920x1080x24" <build>/bench/render/bench_draw_cost
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/log.h"
#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/shader_catalog.h"

namespace strata::render {
namespace {

// Times each kind of full-screen draw by itself, running the same frame function repeatedly on one
// shared rig. GetRig builds the context, renderer, textures and planes on first use and returns
// the same ones to later runs. BM_DrawCost takes the kind from its argument, draws one frame
// outside the measurement, then divides the growth in process CPU time by the number of timed
// frames. The division is only fair because every frame is finished before the next one starts.
constexpr int kWidth = 1920, kHeight = 1080;

// User plus system time over all threads of the process, so a difference can exceed the time that
// passed: four threads busy for 1 s add 4 s.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Rig {
  std::unique_ptr<GlContext> context;
  std::unique_ptr<GlRenderer> renderer;
  TextureId picture, video;
  MaterialId swirl;
  std::vector<uint8_t> luma, chroma;
  YuvImage yuv;
};

Rig& GetRig() {
  static Rig* rig = [] {
    base::Log::Get().SetConsole(false);
    auto* r = new Rig();
    GlContextOptions options;
    options.width = kWidth;
    options.height = kHeight;
    auto ctx = GlContext::Create(options);
    if (!ctx) {
      std::fprintf(stderr, "no GL context: %s\n", ctx.error().c_str());
      std::exit(1);
    }
    r->context = std::move(*ctx);
    auto gl = GlRenderer::Create();
    if (!gl) std::exit(1);
    r->renderer = std::move(*gl);
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t p = 0; p < px.size(); p += 4) {
      px[p] = static_cast<uint8_t>(p);
      px[p + 1] = static_cast<uint8_t>(p >> 12);
      px[p + 2] = 80;
      px[p + 3] = 255;
    }
    r->picture = r->renderer->CreateTexture(kWidth, kHeight);
    (void)r->renderer->Upload(r->picture, px.data(), kWidth, kHeight);
    r->video = r->renderer->CreateRenderTexture(kWidth, kHeight);
    auto swirl = r->renderer->CreateMaterial(*FindShader("Shaders/SpiralEffect"));
    if (!swirl) std::exit(1);
    r->swirl = *swirl;
    r->renderer->SetTime(2.5);
    r->luma.resize(static_cast<size_t>(kWidth) * kHeight);
    // 4:2:0 halves both sides, so a chroma plane has 960x540 = 518,400 samples, a quarter of the
    // luma's 2,073,600.
    r->chroma.resize(r->luma.size() / 4);
    for (size_t i = 0; i < r->luma.size(); ++i) r->luma[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < r->chroma.size(); ++i) r->chroma[i] = static_cast<uint8_t>(i >> 4);
    r->yuv.width = kWidth;
    r->yuv.height = kHeight;
    // The planes point into luma and chroma, so neither vector may be resized after this.
    r->yuv.planes[0] = {r->luma.data(), kWidth, kWidth, kHeight};
    r->yuv.planes[1] = r->yuv.planes[2] = {r->chroma.data(), kWidth / 2, kWidth / 2, kHeight / 2};
    return r;
  }();
  return *rig;
}

// The order matters: BM_DrawCost tests for kinds from kYuvFull on with >=, and the registration
// runs from the first value to the last.
enum Kind { kClearOnly, kPictureOpaque, kPictureBlended, kYuvFull, kYuvFullBlended, kYuvHalf, kFourBlended, kSwirlBlended, kFourWithSwirl };

void BM_DrawCost(benchmark::State& state) {
  Rig& r = GetRig();
  const auto kind = static_cast<Kind>(state.range(0));
  auto frame = [&] {
    if (kind >= kYuvFull) (void)r.renderer->UploadYuv(r.video, r.yuv);
    r.renderer->BeginFrame(kWidth, kHeight, Color{0.1f, 0.1f, 0.2f, 1});
    if (kind == kFourBlended || kind == kSwirlBlended || kind == kFourWithSwirl) {
      const int count = kind == kSwirlBlended ? 1 : 4;
      for (int i = 0; i < count; ++i) {
        QuadItem q = QuadItem::Rect(0, 0, kWidth, kHeight);
        q.texture = r.picture;
        q.color.a = 0.6f;
        // With one quad, count / 2 is 0 and that quad swirls; with four it is 2, so the third
        // swirls between plain ones.
        if (kind != kFourBlended && i == count / 2) q.material = r.swirl;
        r.renderer->DrawQuad(q);
      }
    } else if (kind != kClearOnly) {
      const float side = kind == kYuvHalf ? 0.5f : 1.f;
      QuadItem q = QuadItem::Rect(0, 0, kWidth * side, kHeight * side);
      q.texture = kind >= kYuvFull ? r.video : r.picture;
      if (kind == kPictureBlended || kind == kYuvFullBlended) q.color.a = 0.6f;
      r.renderer->DrawQuad(q);
    }
    r.renderer->EndFrame();
    r.context->Swap();
    // Waits until GL has done the frame's work, so that its CPU time is not charged to a later
    // frame or missed.
    glFinish();
  };
  frame();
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
