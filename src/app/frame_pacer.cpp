#include "app/frame_pacer.h"

#include <cmath>
#include <utility>

namespace strata::app {

double UsableRefreshRate(double hz) {
  if (!std::isfinite(hz) || hz < 20 || hz > 1000) return 60;
  return hz;
}

FramePacer::FramePacer(const engine::TimeSource& clock, Sleep sleep, double refreshHz, bool swapWaits)
    : clock_(clock),
      sleep_(std::move(sleep)),
      period_(engine::Seconds(1.0 / UsableRefreshRate(refreshHz))),
      swapWaits_(swapWaits) {}

engine::Nanos FramePacer::EndFrame(std::optional<engine::Nanos> swapNanos) {
  const engine::Nanos now = clock_.Now();
  const bool displayWaited =
      swapWaits_ && swapNanos && static_cast<double>(*swapNanos) >= kWaitingSwapFraction * static_cast<double>(period_);
  const engine::Nanos next = due_ + period_;
  // The first frame, a swap that waited for the display (its end is the display's tick) and a
  // frame that ended after its tick all start the ticks again from now.
  if (!started_ || displayWaited || now >= next) {
    started_ = true;
    due_ = now;
    return 0;
  }
  due_ = next;
  const engine::Nanos wait = next - now;
  sleep_(wait);
  return wait;
}

}  // namespace strata::app
