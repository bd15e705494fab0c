// Engine time: integer nanoseconds, so sums of tenths of seconds land exactly on frames.
// A manual source drives every test; the program uses the steady clock. Main thread only.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace strata::engine {

using Nanos = std::int64_t;
inline constexpr Nanos kNanosPerSecond = 1'000'000'000;

// Rounds to the nearest nanosecond, so Seconds(0.1) * 3 == Seconds(0.3).
inline Nanos Seconds(double s) {
  if (!std::isfinite(s)) return s > 0 ? INT64_MAX / 4 : 0;
  return static_cast<Nanos>(std::llround(s * 1e9));
}
inline Nanos Millis(std::int64_t ms) { return ms * 1'000'000; }
inline double ToSeconds(Nanos n) { return static_cast<double>(n) / 1e9; }

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual Nanos Now() const = 0;
};

class ManualTime final : public TimeSource {
 public:
  Nanos Now() const override { return now_; }
  void Set(Nanos t) { now_ = t; }
  void Advance(Nanos d) { now_ += d; }

 private:
  Nanos now_ = 0;
};

class SteadyTime final : public TimeSource {
 public:
  SteadyTime() : origin_(std::chrono::steady_clock::now()) {}
  Nanos Now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                origin_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace strata::engine
