// How long the audio thread spends in Mixer::Render for one 512-frame block, by number of
// looping sources and by whether their clips need resampling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"

namespace {

using strata::audio::Mixer;

void BM_RenderBlock(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  const int clipRate = static_cast<int>(state.range(1));
  Mixer mixer(48000);
  std::vector<float> tone(static_cast<size_t>(clipRate) * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
  const auto clip = mixer.CreateClip(tone, 2, clipRate);
  for (int i = 0; i < sources; ++i) {
    const auto src = mixer.CreateSource();
    mixer.SetClip(src, clip);
    mixer.SetLoop(src, true);
    mixer.Play(src);
  }
  std::vector<float> out(512 * 2);
  for (auto _ : state) {
    mixer.Render(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_RenderBlock)->ArgsProduct({{1, 8, 32}, {48000, 44100}});

}  // namespace

BENCHMARK_MAIN();
