// Measures the video player on a 10 s 1920x1080 H.264 file: CPU seconds to play every frame
// through the sink (a copy of the planes stands for the texture upload) against "ffmpeg -f null", and
// how many such players keep full frame rate at once on this machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/log.h"
#include "video/bench_clip.h"
#include "video/media_fixtures.h"
#include "video/video_player.h"

namespace strata::video {
namespace {

using namespace std::chrono_literals;
constexpr double kFps = 30;
constexpr double kSeconds = 10;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// A player with an upload-like sink and a sound sink that takes everything.
struct BenchPlayer {
  VideoPlayer player;
  std::vector<uint8_t> texture;
  int frames = 0;
  bool ended = false;

  explicit BenchPlayer(const std::filesystem::path& file) {
    // Planes, as the program takes them; the copy stands for their upload.
    player.SetPlanarFrames(true);
    player.SetFrameSink([this](const Picture& picture) {
      texture.clear();  // keeps its capacity: no allocation once the first frame is in
      for (int p = 0; p < picture.planeCount; ++p) {
        const PicturePlane& plane = picture.planes[p];
        texture.insert(texture.end(), plane.data, plane.data + static_cast<size_t>(plane.stride) * plane.height);
      }
      ++frames;
    });
    player.SetAudioOutput(48000, [](const float*, size_t n) { return n; });
    player.SetEndHandler([this](VideoPlayer&) { ended = true; });
    player.SetUrl(file.string());
    player.Play();
  }
};

// Every frame is shown: the manual clock moves on by one frame only after the sink got one.
void BM_PlayerCpuEveryFrame(benchmark::State& state) {
  base::Log::Get().SetConsole(false);
  if (Clip1080().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  for (auto _ : state) {
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto wall0 = std::chrono::steady_clock::now();
    double now = 0;
    BenchPlayer b(Clip1080());
    b.player.SetClock([&] { return now; });
    int seen = 0;
    int frameIndex = 0;
    auto lastFrame = std::chrono::steady_clock::now();
    while (!b.ended) {
      b.player.Update();
      // After the last frame nothing new comes: let the clock run on to the end.
      bool idle = std::chrono::steady_clock::now() - lastFrame > 50ms;
      if (b.frames > seen || idle) {
        seen = b.frames;
        now = ++frameIndex / kFps;
        lastFrame = std::chrono::steady_clock::now();
      } else {
        std::this_thread::sleep_for(200us);
      }
    }
    double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.SetIterationTime(wall);
    state.counters["cpu_s"] = cpu;
    state.counters["frames"] = b.frames;
    state.counters["x_realtime"] = kSeconds / wall;
  }
}
BENCHMARK(BM_PlayerCpuEveryFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The ffmpeg command decoding the clip with the given decode threads (0: its own choice).
void BM_FfmpegNullDecode(benchmark::State& state) {
  if (Clip1080().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  const std::string threads = std::to_string(state.range(0));
  for (auto _ : state) {
    double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    auto wall0 = std::chrono::steady_clock::now();
    bool ok = test::Ffmpeg({"-threads", threads, "-i", Clip1080().string(), "-f", "null", "-"});
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (!ok) return state.SkipWithError("ffmpeg failed");
    state.SetIterationTime(wall);
    state.counters["cpu_s"] = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  }
}
BENCHMARK(BM_FfmpegNullDecode)->Arg(1)->Arg(0)->ArgName("threads")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// N players on the real clock for 4 s; full rate means each showed at least 95 % of its frames.
void BM_ConcurrentPlayers(benchmark::State& state) {
  base::Log::Get().SetConsole(false);
  if (Clip1080().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  const int n = static_cast<int>(state.range(0));
  constexpr auto kRun = 4s;
  for (auto _ : state) {
    std::vector<std::unique_ptr<BenchPlayer>> players;
    for (int i = 0; i < n; ++i) players.push_back(std::make_unique<BenchPlayer>(Clip1080()));
    // Wait until all are prepared so start-up does not count against the rate.
    while (true) {
      bool all = true;
      for (auto& p : players) {
        p->player.Update();
        all = all && p->player.IsPrepared();
      }
      if (all) break;
      std::this_thread::sleep_for(1ms);
    }
    for (auto& p : players) p->frames = 0;
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kRun) {
      for (auto& p : players) p->player.Update();
      std::this_thread::sleep_for(4ms);  // a main loop at about 240 Hz
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double expected = wall * kFps;
    double worst = 1e9;
    for (auto& p : players) worst = std::min(worst, p->frames / expected);
    state.SetIterationTime(wall);
    state.counters["worst_rate"] = worst;
    state.counters["full_rate"] = worst >= 0.95 ? 1 : 0;
    state.counters["cpu_per_s"] = (CpuSeconds(RUSAGE_SELF) - cpu0) / wall;
  }
}
BENCHMARK(BM_ConcurrentPlayers)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace strata::video

BENCHMARK_MAIN();
