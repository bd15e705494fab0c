/*
 * Counts frames as they end and turns their stored durations into milliseconds and a text report.
 * AddFrame is the one place where the counters and the list of times change, so the list holds one
 * entry for each counted frame. The statistics work through that list afresh on each call and give
 * 0 while it is empty.
 */
#include "app/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace strata::app {

void FrameStats::AddFrame(bool drawn, engine::Nanos frameNanos) {
  ++(drawn ? drawn_ : skipped_);
  times_.push_back(frameNanos);
}

double FrameStats::MeanMillis() const {
  if (times_.empty()) return 0;
  const double sum = std::accumulate(times_.begin(), times_.end(), 0.0);
  return sum / static_cast<double>(times_.size()) / 1e6;
}

double FrameStats::PercentileMillis(double fraction) const {
  if (times_.empty()) return 0;
  // Works on a copy, because nth_element reorders its range and this method is const.
  std::vector<engine::Nanos> sorted = times_;
  // Ranks count from 1: for 5 frames and a fraction of 0.5, 2.5 rounds up to rank 3, which is
  // index 2. A fraction of 0 gives rank 0, which is read as the smallest time.
  const auto rank = static_cast<size_t>(std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(sorted.size())));
  const size_t index = rank == 0 ? 0 : rank - 1;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index), sorted.end());
  return static_cast<double>(sorted[index]) / 1e6;
}

double FrameStats::MaxMillis() const {
  if (times_.empty()) return 0;
  return static_cast<double>(*std::max_element(times_.begin(), times_.end())) / 1e6;
}

std::string FrameStats::Report(double seconds, double cpuSeconds, const std::vector<VideoLayerStats>& videos) const {
  const long frames = drawn_ + skipped_;
  std::string out = fmt::format("Frames: {} drawn, {} skipped in {:.1f} s ({:.1f} drawn a second)\n", drawn_,
                                skipped_, seconds, seconds > 0 ? static_cast<double>(drawn_) / seconds : 0.0);
  if (frames > 0)
    out += fmt::format("Frame time: mean {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms\n", MeanMillis(),
                       PercentileMillis(0.99), MaxMillis());
  out += fmt::format("CPU: {:.2f} cores\n", seconds > 0 ? cpuSeconds / seconds : 0.0);
  for (const auto& v : videos)
    out += fmt::format("Video layer \"{}\": {} frames shown, {} dropped\n", v.name, v.shown, v.dropped);
  return out;
}

}  // namespace strata::app
