// What recording costs the running program: the real program with the demo playing at
// 1920x1080, first without recording, then while recording, then until the file is finished.
// Reports the frame time both ways, the frames repeated or dropped, the offset between sound
// and picture at the end, and the process's CPU both ways; BM_Encode1080p gives the encoder's
// own CPU (it needs no display).
//
// Needs a display and the demo theme next to the program:
//   xvfb-run -a -s "-screen 0 1920x1080x24" <build>/bin/bench_recording
// STRATA_BENCH_RECORD_SECONDS (default 60) and STRATA_BENCH_BASE_SECONDS (default 15) set the
// lengths; the recording goes to a temporary folder that is removed afterwards.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/appearance_scene.h"
#include "app/program.h"
#include "app/viewer_editor.h"
#include "app/viewer_scene.h"
#include "base/log.h"
#include "recording/mp4_encoder.h"
#include "recording/video_recorder.h"

namespace strata {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double EnvSeconds(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Phase {
  std::vector<double> frameMs;
  std::vector<double> captureMs;  // the recorder's own share of the frame
  double cpuStart = 0, cpuEnd = 0;
  Clock::time_point wallStart, wallEnd;
  void Begin(Clock::time_point now) {
    cpuStart = CpuSeconds();
    wallStart = now;
  }
  void Add(double ms, double capture) {
    frameMs.push_back(ms);
    captureMs.push_back(capture);
  }
  void End(Clock::time_point now) {
    cpuEnd = CpuSeconds();
    wallEnd = now;
  }
  double CpuPerSecond() const {
    const double wall = std::chrono::duration<double>(wallEnd - wallStart).count();
    return wall > 0 ? (cpuEnd - cpuStart) / wall : 0;
  }
  static double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
  }
  double Percentile(double p) const {
    if (frameMs.empty()) return 0;
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
};

void BM_RecordingTheDemo(benchmark::State& state) {
  const double warmSeconds = 3;
  const double baseSeconds = EnvSeconds("STRATA_BENCH_BASE_SECONDS", 15);
  const double recordSeconds = EnvSeconds("STRATA_BENCH_RECORD_SECONDS", 60);
  const fs::path folder = fs::temp_directory_path() / ("strata_bench_recording_" + std::to_string(getpid()));
  fs::create_directories(folder);
  setenv("STRATA_PERSISTENT_PATH", (folder / "data").c_str(), 1);
  setenv("STRATA_PREFERENCES_FILE", (folder / "preferences.json").c_str(), 1);
  setenv("STRATA_CACHE_PATH", (folder / "cache").c_str(), 1);
  base::Log::Get().SetConsole(false);

  for (auto _ : state) {
    auto program = app::Program::Create(app::Options{});
    if (!program) {
      state.SkipWithError("no window");
      return;
    }
    SDL_SetWindowSize(program->Context().Window(), 1920, 1080);
    Phase base, recording;
    recording::VideoRecorder::Stats stats;
    bool finished = false;
    program->RegisterScene("Viewer", [&](app::Program& p, engine::Scene& scene, engine::Scene& templates) {
      // The Viewer as the program builds it: the editor overlay is part of what is recorded.
      auto viewer = app::BuildViewerScene(scene, templates);
      app::BuildAppearance(scene, viewer, app::DefaultLogoFile(scene));
      auto editor = app::BuildViewerEditor(scene, templates, viewer);
      app::BuildSettingsPanel(scene, editor.settingsSlot);
      app::SceneHooks hooks = app::EditorHooks(p, scene, viewer, editor);
      auto recorder = engine::Ref<recording::VideoRecorder>(viewer.videoRecorder);
      recorder->onRecordingComplete.Subscribe([&] { finished = true; });
      recorder->onRecordingFailed.Subscribe([&](std::string) { finished = true; });
      hooks.afterDraw = [&, recorder, last = Clock::time_point{}, stage = 0]() mutable {
        recording::VideoRecorder* r = recorder.get();
        if (!r) return;
        const auto size = p.Context().DrawableSize();
        const Clock::time_point before = Clock::now();
        r->CaptureFrame(size.width, size.height);
        const Clock::time_point now = Clock::now();
        const double captureMs = std::chrono::duration<double, std::milli>(now - before).count();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        const double t = p.CurrentScene()->FrameTimeSeconds();
        switch (stage) {
          case 0:  // warming up: the demo loads its layers
            if (t < warmSeconds) return;
            base.Begin(now);
            stage = 1;
            return;
          case 1:
            base.Add(ms, captureMs);
            if (t < warmSeconds + baseSeconds) return;
            base.End(now);
            r->StartRecording(folder / "data" / "bench.mp4");
            recording.Begin(now);
            stage = 2;
            return;
          case 2:
            recording.Add(ms, captureMs);
            if (t < warmSeconds + baseSeconds + recordSeconds) return;
            recording.End(now);
            r->StopRecording();
            stats = r->GetStats();
            stage = 3;
            return;
          default:
            if (finished) p.RequestQuit();
        }
      };
      return hooks;
    });
    const auto start = Clock::now();
    program->Run("Viewer");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    state.counters["base_frame_ms"] = Phase::Mean(base.frameMs);
    state.counters["base_frame_p99_ms"] = base.Percentile(0.99);
    state.counters["rec_frame_ms"] = Phase::Mean(recording.frameMs);
    state.counters["rec_capture_ms"] = Phase::Mean(recording.captureMs);
    state.counters["rec_frame_p99_ms"] = recording.Percentile(0.99);
    state.counters["base_cpu"] = base.CpuPerSecond();
    state.counters["rec_cpu"] = recording.CpuPerSecond();
    state.counters["slots"] = static_cast<double>(stats.slots);
    state.counters["repeated"] = static_cast<double>(stats.repeated);
    state.counters["dropped"] = static_cast<double>(stats.dropped);
    state.counters["silence_frames"] = static_cast<double>(stats.silenceFrames);
    state.counters["cut_frames"] = static_cast<double>(stats.cutFrames);
    state.counters["end_offset_ms"] = stats.endOffsetSeconds * 1000;
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(folder / "data" / "bench.mp4", ec)) / 1e6;
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_RecordingTheDemo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The encoder alone on its worker's work: 1920x1080 pictures that change every frame, with
// their sound, encoded and written. cpu_per_video_second is how many cores a recording keeps
// busy; realtime is video seconds encoded per second of real time.
void BM_Encode1080p(benchmark::State& state) {
  constexpr int kWidth = 1920, kHeight = 1080, kFps = 30, kRate = 48000;
  const fs::path file = fs::temp_directory_path() / ("strata_bench_encode_" + std::to_string(getpid()) + ".mp4");
  // A gradient that slides and a moving band: motion everywhere, as a busy view has. Made
  // before timing, so only the encoding is measured.
  std::vector<std::vector<uint8_t>> pictures(8, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4));
  for (size_t f = 0; f < pictures.size(); ++f)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &pictures[f][(static_cast<size_t>(y) * kWidth + x) * 4];
        p[0] = static_cast<uint8_t>(x + static_cast<int>(f) * 8);
        p[1] = static_cast<uint8_t>(y + static_cast<int>(f) * 3);
        p[2] = static_cast<uint8_t>(((x + y + static_cast<int>(f) * 16) / 64) % 2 ? 220 : 30);
        p[3] = 255;
      }
  std::vector<float> sound(static_cast<size_t>(kRate / kFps) * 2);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = 0.25f * static_cast<float>(i % 100) / 100.0f;
  int64_t frames = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    recording::Mp4Encoder encoder;
    recording::Mp4Encoder::Settings settings;
    settings.file = file;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = kFps;
    settings.audioRate = kRate;
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    if (!encoder.Open(settings)) {
      state.SkipWithError("cannot open the encoder");
      return;
    }
    for (int f = 0; f < 2 * kFps; ++f, ++frames) {
      const auto& picture = pictures[static_cast<size_t>(f) % pictures.size()];
      if (!encoder.AddVideo(picture.data(), kWidth, kHeight, f) ||
          !encoder.AddAudio(sound.data(), sound.size() / 2)) {
        state.SkipWithError("encoding failed");
        return;
      }
    }
    (void)encoder.Finish();
    cpu += CpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(Clock::now() - wall0).count();
  }
  const double videoSeconds = static_cast<double>(frames) / kFps;
  state.counters["cpu_per_video_second"] = cpu / videoSeconds;
  state.counters["realtime"] = videoSeconds / wall;
  std::error_code ec;
  fs::remove(file, ec);
}
BENCHMARK(BM_Encode1080p)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace strata

BENCHMARK_MAIN();
