// GIF decoding cost: GifStream (decode + composite + one whole-canvas copy per frame)
// against giflib's own raw decode (DGifSlurp) of the same file, and the peak memory of
// decoding a 1080p GIF while keeping every frame, as the media layer does.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "media/gif_fixture.h"
#include "media/gif_animation.h"
#include "media/gif_stream.h"

namespace {

using strata::media::GifAnimation;
using strata::media::GifFrameImage;
using strata::media::GifPlayOptions;
using strata::media::GifStream;
using namespace strata::media::fixture;

// Frame 0 covers the canvas; later frames are quarter-area rectangles that wander over it
// with every disposal mode and a transparent index, as animated stickers and clips do.
std::vector<uint8_t> MakeGif(int width, int height, int frames) {
  GifFixture f;
  f.width = width;
  f.height = height;
  for (int i = 0; i < 64; ++i)
    f.globalPalette.push_back(Rgb{static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 3),
                                  static_cast<uint8_t>((i * 37) & 0xFF)});
  uint32_t seed = 12345;
  auto pixel = [&seed](int x, int y, int i) {
    seed = seed * 1664525u + 1013904223u;
    // Mostly smooth bands with some noise: compresses like a real picture, not like a flat one.
    return static_cast<uint8_t>(((x / 8 + y / 6 + i) + ((seed >> 29) & 1)) % 64);
  };
  for (int i = 0; i < frames; ++i) {
    GifFixtureFrame frame;
    const bool full = i == 0;
    frame.width = full ? width : width / 2;
    frame.height = full ? height : height / 2;
    frame.left = full ? 0 : (i * 37) % (width - frame.width + 1);
    frame.top = full ? 0 : (i * 23) % (height - frame.height + 1);
    frame.hasControl = true;
    frame.delayCs = 4;
    frame.disposal = full ? 1 : 1 + i % 3;
    frame.transparentIndex = full ? -1 : 63;
    frame.indices.reserve(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) frame.indices.push_back(pixel(x, y, i));
    f.frames.push_back(std::move(frame));
  }
  return EncodeGif(f);
}

const std::vector<uint8_t>& SmallGif() {
  static const std::vector<uint8_t> bytes = MakeGif(640, 360, 50);
  return bytes;
}

constexpr int64_t kSmallCanvasPixels = int64_t{640} * 360 * 50;

void BM_GifStreamDecodeComposite(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    auto stream = GifStream::Open(SmallGif());
    if (!stream) {
      state.SkipWithError(stream.error().c_str());
      return;
    }
    for (;;) {
      auto next = stream->Next();
      if (!next) {
        state.SkipWithError(next.error().c_str());
        return;
      }
      if (!next->has_value()) break;
      benchmark::DoNotOptimize((*next)->image.rgba.data());
      ++frames;
    }
  }
  state.counters["canvas_MPix/s"] =
      benchmark::Counter(static_cast<double>(kSmallCanvasPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GifStreamDecodeComposite)->Unit(benchmark::kMillisecond);

// The same frames as the media layer gets them when each is due: the first pass over the
// records, then every frame composed in turn (on this thread, as for files of up to 1 MiB).
void BM_GifAnimationEachFrameWhenDue(benchmark::State& state) {
  for (auto _ : state) {
    GifPlayOptions options;
    options.inlineBytes = SmallGif().size();
    options.inlinePixels = int64_t{640} * 360;
    GifAnimation animation(SmallGif(), options);
    if (!animation.OpenStatus()) {
      state.SkipWithError(animation.OpenStatus().error().c_str());
      return;
    }
    for (size_t i = 0; i < animation.DelaysMs().size(); ++i) {
      int index = 0;
      benchmark::DoNotOptimize(animation.TakeNext(&index));
    }
  }
  state.counters["canvas_MPix/s"] =
      benchmark::Counter(static_cast<double>(kSmallCanvasPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GifAnimationEachFrameWhenDue)->Unit(benchmark::kMillisecond);

struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
  static int Read(GifFileType* gif, GifByteType* out, int length) {
    auto* self = static_cast<MemoryReader*>(gif->UserData);
    size_t n = std::min(self->bytes->size() - self->pos, static_cast<size_t>(length));
    std::memcpy(out, self->bytes->data() + self->pos, n);
    self->pos += n;
    return static_cast<int>(n);
  }
};

// giflib's whole-file decode: index rasters of each frame rectangle, no composition.
void BM_GiflibSlurpRaw(benchmark::State& state) {
  for (auto _ : state) {
    MemoryReader reader{&SmallGif()};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &MemoryReader::Read, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("DGifSlurp failed");
      return;
    }
    benchmark::DoNotOptimize(gif->SavedImages[gif->ImageCount - 1].RasterBits);
    DGifCloseFile(gif, &error);
  }
  state.counters["canvas_MPix/s"] =
      benchmark::Counter(static_cast<double>(kSmallCanvasPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GiflibSlurpRaw)->Unit(benchmark::kMillisecond);

// Resident-set figures from /proc; VmHWM is the peak since the last reset.
double ProcStatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;  // kB -> MiB
  }
  return -1;
}
bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

void BM_GifStream1080pKeepAllFrames(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = MakeGif(1920, 1080, 100);
  double peak = 0, before = 0, framesMiB = 0;
  bool reset = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint8_t> copy = bytes;
    reset = ResetPeakRss();
    before = ProcStatusMiB("VmRSS:");
    state.ResumeTiming();
    std::vector<GifFrameImage> frames;
    auto stream = GifStream::Open(std::move(copy));
    if (!stream) {
      state.SkipWithError(stream.error().c_str());
      return;
    }
    for (;;) {
      auto next = stream->Next();
      if (!next) {
        state.SkipWithError(next.error().c_str());
        return;
      }
      if (!next->has_value()) break;
      frames.push_back(std::move(**next));
    }
    state.PauseTiming();
    peak = ProcStatusMiB("VmHWM:");
    framesMiB = 0;
    for (const auto& f : frames) framesMiB += static_cast<double>(f.image.rgba.size()) / (1024.0 * 1024.0);
    frames.clear();
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["frames_MiB"] = framesMiB;
  state.counters["rss_before_MiB"] = before;
  state.counters["peak_rss_MiB"] = peak;  // process peak during the decode (reset just before it)
  state.counters["peak_over_frames"] = framesMiB > 0 ? (peak - before) / framesMiB : 0;
  state.counters["peak_reset_ok"] = reset ? 1 : 0;
}
BENCHMARK(BM_GifStream1080pKeepAllFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Plays a GIF as the media layer does (GifAnimation, composed one frame ahead on its worker):
// `passes` passes over every frame. Reports the peak memory above the process before the file's
// bytes were made, and that peak less what a still picture of the canvas size costs (its
// decoded RGBA). The GL textures come on top: two for a GIF, one for a still picture.
void PlayAndMeasure(benchmark::State& state, int width, int height, int frames, int passes) {
  const std::vector<uint8_t> file = MakeGif(width, height, frames);
  const double fileMiB = static_cast<double>(file.size()) / (1024.0 * 1024.0);
  double peak = 0, before = 0, msPerFrame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint8_t> bytes = file;  // the layer reads the file into memory like this
    ResetPeakRss();
    before = ProcStatusMiB("VmRSS:") - fileMiB;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    GifAnimation animation(std::move(bytes), GifPlayOptions{});
    while (!animation.Ready()) std::this_thread::yield();
    if (!animation.OpenStatus()) {
      state.SkipWithError(animation.OpenStatus().error().c_str());
      return;
    }
    int64_t shown = 0;
    while (shown < int64_t{frames} * passes) {
      int index = 0;
      if (const auto* picture = animation.TakeNext(&index)) {
        benchmark::DoNotOptimize(picture->rgba.data());
        ++shown;
      } else {
        std::this_thread::yield();
      }
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    msPerFrame = took.count() / static_cast<double>(shown);
    state.PauseTiming();
    peak = ProcStatusMiB("VmHWM:");
    state.ResumeTiming();
  }
  const double stillMiB = static_cast<double>(width) * height * 4 / (1024.0 * 1024.0);
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_over_before_MiB"] = peak - before;  // the file's bytes included
  state.counters["peak_over_still_MiB"] = peak - before - stillMiB;
  state.counters["ms_per_frame"] = msPerFrame;  // composed as fast as the worker can
}

void BM_GifPlay1080p100Frames(benchmark::State& state) { PlayAndMeasure(state, 1920, 1080, 100, 2); }
BENCHMARK(BM_GifPlay1080p100Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifPlay1000Frames(benchmark::State& state) { PlayAndMeasure(state, 640, 360, 1000, 1); }
BENCHMARK(BM_GifPlay1000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints the time ratio of our decode against giflib's raw decode after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ours = times_.find("BM_GifStreamDecodeComposite");
    auto raw = times_.find("BM_GiflibSlurpRaw");
    auto due = times_.find("BM_GifAnimationEachFrameWhenDue");
    if (ours != times_.end() && raw != times_.end() && raw->second > 0) {
      std::printf("GifStream decode+composite time / DGifSlurp raw decode time: %.2f\n", ours->second / raw->second);
    }
    if (due != times_.end() && raw != times_.end() && raw->second > 0) {
      std::printf("GifAnimation frames when due / DGifSlurp raw decode time: %.2f\n", due->second / raw->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;  // plain text: the figures get pasted into notes
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
