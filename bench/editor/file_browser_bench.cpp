// Main-thread cost of the file browser for a folder of 100,000 entries (made up by the reader,
// so the file system is not measured): the frame that takes the finished listing, and a toggle
// of the hidden-files switch. Both must stay well under a 50 ms frame.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "editor/file_browser_model.h"

namespace {

using strata::editor::FileBrowserModel;
using strata::editor::FileEntry;

FileBrowserModel MakeModel(int count) {
  return FileBrowserModel("/", [count](const std::string&, std::vector<FileEntry>& out, const std::atomic<bool>&) {
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) out.push_back({(i % 7 ? "" : ".") + std::string("entry") + std::to_string(i), i % 10 == 0});
    return std::error_code();
  });
}

void BM_TakeListing(benchmark::State& state) {
  auto model = MakeModel(int(state.range(0)));
  strata::engine::FileDialogRequest r;
  r.initialFolder = "/";
  for (auto _ : state) {
    state.PauseTiming();
    model.Open(r);
    // The worker reads and sorts; only the frame that takes its result is timed.
    while (!model.ListingReady()) std::this_thread::yield();
    state.ResumeTiming();
    model.Poll();
    benchmark::DoNotOptimize(model.Entries().size());
  }
}

void BM_ToggleHidden(benchmark::State& state) {
  auto model = MakeModel(int(state.range(0)));
  strata::engine::FileDialogRequest r;
  r.initialFolder = "/";
  model.Open(r);
  model.WaitForListing();
  bool show = false;
  for (auto _ : state) {
    show = !show;
    model.SetShowHidden(show);
    benchmark::DoNotOptimize(model.Labels()->size());
  }
}

}  // namespace

BENCHMARK(BM_TakeListing)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleHidden)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
