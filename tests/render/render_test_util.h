// Helpers for the render tests: pixel comparisons and PNGs under $STRATA_TEST_OUTPUT/render/
// that a person can open to see what a case drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/render_types.h"

namespace strata::render::testing {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
};

inline Rgba PixelAt(const Image& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

inline ::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance) {
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a)) {
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") want (" << want.r << "," << want.g << "," << want.b << ","
                                         << want.a << ") within " << tolerance;
  }
  return ::testing::AssertionSuccess();
}

// Writes the image as <output>/render/<name>.png; returns the path, empty when it failed.
std::string SavePng(const Image& image, const std::string& name);

}  // namespace strata::render::testing
