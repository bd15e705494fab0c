// What the frame loop did, for --stats: frames drawn and skipped, how long frames took (from
// the start of a frame to its presentation, the pacing sleep left out), and what each video
// layer showed. Collected only when asked for. Plain data, no window system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/time.h"

namespace strata::app {

struct VideoLayerStats {
  std::string name;
  std::uint64_t shown = 0, dropped = 0;
};

class FrameStats {
 public:
  // One frame: drawn and presented, or skipped as nothing changed, and how long it took.
  void AddFrame(bool drawn, engine::Nanos frameNanos);

  long Drawn() const { return drawn_; }
  long Skipped() const { return skipped_; }
  double MeanMillis() const;
  // Nearest rank: the frame time that `fraction` of the frames took at most.
  double PercentileMillis(double fraction) const;
  double MaxMillis() const;

  // The report printed at exit: `seconds` of wall time, `cpuSeconds` of the process's CPU.
  std::string Report(double seconds, double cpuSeconds, const std::vector<VideoLayerStats>& videos) const;

 private:
  long drawn_ = 0, skipped_ = 0;
  std::vector<engine::Nanos> times_;
};

}  // namespace strata::app
