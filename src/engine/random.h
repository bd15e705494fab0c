// The one injectable source of random draws. Layers draw show times, opacities, volumes and
// file indices through it; tests script the draws.
#pragma once

#include <cstdint>
#include <deque>
#include <random>

namespace strata::engine {

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [min(a,b), max(a,b)], both ends included; works when a > b.
  float Range(float a, float b);
  // Uniform in 0 .. n-1; 0 when n <= 0.
  int Below(int n);

 protected:
  // Uniform in [0, 1], both ends included.
  virtual double Unit() = 0;
  // Uniform in 0 .. n-1 for n >= 1.
  virtual int Index(int n) = 0;
};

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed = std::random_device{}()) : gen_(seed) {}

 protected:
  double Unit() override;
  int Index(int n) override;

 private:
  std::mt19937_64 gen_;
};

// Hands out queued values, then falls back to 0 (unit) and 0 (index). Out-of-range queued
// indices are reduced modulo n so a script never yields an invalid index.
class ScriptedRandom final : public Random {
 public:
  void QueueUnit(double u) { units_.push_back(u); }
  void QueueIndex(int i) { indices_.push_back(i); }
  double fallbackUnit = 0.0;

 protected:
  double Unit() override;
  int Index(int n) override;

 private:
  std::deque<double> units_;
  std::deque<int> indices_;
};

}  // namespace strata::engine
