#include "engine/random.h"

#include <algorithm>
#include <cmath>

namespace strata::engine {

float Random::Range(float a, float b) {
  // A NaN bound has no range to draw from: the other bound (or 0) stands in.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) ? (std::isnan(b) ? 0.0f : b) : a;
  double u = std::clamp(Unit(), 0.0, 1.0);
  double v = static_cast<double>(a) + (static_cast<double>(b) - a) * u;
  float lo = std::min(a, b), hi = std::max(a, b);
  return std::clamp(static_cast<float>(v), lo, hi);
}

int Random::Below(int n) {
  if (n <= 0) return 0;
  return Index(n);
}

double SeededRandom::Unit() {
  // 53 random bits over 2^53 - 1 gives both 0 and 1 as possible results.
  constexpr std::uint64_t kMax = (std::uint64_t{1} << 53) - 1;
  return static_cast<double>(gen_() >> 11) / static_cast<double>(kMax);
}

int SeededRandom::Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }

double ScriptedRandom::Unit() {
  if (units_.empty()) return fallbackUnit;
  double u = units_.front();
  units_.pop_front();
  return u;
}

int ScriptedRandom::Index(int n) {
  if (indices_.empty()) return 0;
  int i = indices_.front();
  indices_.pop_front();
  return ((i % n) + n) % n;
}

}  // namespace strata::engine
