// Keeps the frame loop at the display's rate when presenting does not wait for the display
// (no swap interval, or a driver that ignores it): after each frame it sleeps to the next tick.
// Ticks follow from the previous tick, so the rate does not drift; a late frame starts the
// ticks again from its end rather than hurrying the next frames. No window system in here:
// the clock and the sleep come from outside. Main thread only.
#pragma once

#include <functional>
#include <optional>

#include "engine/time.h"

namespace strata::app {

class FramePacer {
 public:
  using Sleep = std::function<void(engine::Nanos duration)>;

  // `refreshHz` <= 0 (unknown) means 60; `swapWaits` is whether asking the swap to wait for
  // the display succeeded (it may still not wait: swap times tell).
  FramePacer(const engine::TimeSource& clock, Sleep sleep, double refreshHz, bool swapWaits);

  // At the end of each frame: `swapNanos` is how long presenting took, or no value for a frame
  // that was not presented. Returns how long it slept.
  engine::Nanos EndFrame(std::optional<engine::Nanos> swapNanos);

  engine::Nanos Period() const { return period_; }
  // The tick the next frame is due to end at, from the last frame's end.
  engine::Nanos NextDue() const { return due_ + period_; }

  // A swap this long, or longer, waited for the display: the display paces the loop.
  static constexpr double kWaitingSwapFraction = 0.25;

 private:
  const engine::TimeSource& clock_;
  Sleep sleep_;
  engine::Nanos period_;
  bool swapWaits_;
  bool started_ = false;
  engine::Nanos due_ = 0;
};

// 60 Hz for an unknown (<= 0) rate; rates outside what a display does are taken as unknown.
double UsableRefreshRate(double hz);

}  // namespace strata::app
