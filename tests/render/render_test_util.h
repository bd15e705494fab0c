// Helpers for rendered tests: pixel comparisons, PNGs under $STRATA_TEST_OUTPUT/<folder>/ that a
// person can open to see what a case drew, and the GL set-up every scene-drawing test shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "render/gl_context.h"
#include "render/gl_renderer.h"
#include "render/label_cache.h"
#include "render/render_types.h"
#include "render/text_rasterizer.h"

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

// Writes the image as <output>/<folder>/<name>.png ($STRATA_TEST_OUTPUT, else test-output);
// returns the path, empty when it failed.
std::string SavePng(const Image& image, const std::string& name, const std::string& folder = "render");

// Reads the current framebuffer (`width` x `height` from the lower left, as drawn) and writes it
// top row first as <output>/<folder>/<name>.png; returns the path, empty when it failed.
std::string SaveFramebuffer(int width, int height, const std::string& name, const std::string& folder);

// What a rendered test of scenes needs before its first frame: a window with an OpenGL 3.3
// context, the GL renderer, outlined text and its label cache. Open() in SetUp; released in
// reverse order by Close() or the destructor (the context last).
struct GlRig {
  ::testing::AssertionResult Open(int width, int height, bool visible = false);
  void Close();
  ~GlRig() { Close(); }

  std::unique_ptr<GlContext> context;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<TextRasterizer> rasterizer;
  std::unique_ptr<LabelCache> labels;
};

}  // namespace strata::render::testing
