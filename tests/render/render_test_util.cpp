/*
 * Writes images and framebuffers as PNG files and sets up the GL objects that scene tests draw
 * with. SaveFramebuffer turns what GL returns into an Image and hands it to SavePng. GlRig builds
 * its parts in order of dependence and drops them in reverse.
 */
#include "render_test_util.h"

#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace strata::render::testing {

std::string SavePng(const Image& image, const std::string& name, const std::string& folder) {
  if (image.Empty()) return {};
  const char* root = std::getenv("STRATA_TEST_OUTPUT");
  std::filesystem::path dir = std::filesystem::path(root ? root : "test-output") / folder;
  std::error_code ec;
  // Errors go to ec instead of throwing. If the folder is missing afterwards, the save below fails
  // and the result is an empty path.
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path path = dir / (name + ".png");
  // The surface borrows the image's pixels without copying, so the image must outlive it. SDL
  // takes a non-const pointer, but saving reads the pixels and does not write them.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                            image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return {};
  int rc = IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  return rc == 0 ? path.string() : std::string();
}

std::string SaveFramebuffer(int width, int height, const std::string& name, const std::string& folder) {
  if (width <= 0 || height <= 0) return {};
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> pixels(row * height);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(pixels.size());
  // GL returns the bottom row first and Image wants the top row first. With height 3, output row 0
  // comes from row 2.
  for (int y = 0; y < height; ++y) std::copy_n(&pixels[size_t(height - 1 - y) * row], row, &image.rgba[size_t(y) * row]);
  return SavePng(image, name, folder);
}

::testing::AssertionResult GlRig::Open(int width, int height, bool visible) {
  GlContextOptions options;
  options.width = width;
  options.height = height;
  options.visible = visible;
  auto ctx = GlContext::Create(options);
  if (!ctx) return ::testing::AssertionFailure() << "no GL context: " << ctx.error();
  context = std::move(*ctx);
  // The renderer needs a current context, so this step must follow the context. An early return
  // keeps the parts made so far until Close or the destructor.
  auto r = GlRenderer::Create();
  if (!r) return ::testing::AssertionFailure() << "no GL renderer: " << r.error();
  renderer = std::move(*r);
  auto t = TextRasterizer::Create();
  if (!t) return ::testing::AssertionFailure() << "no text rasterizer: " << t.error();
  rasterizer = std::move(*t);
  labels = std::make_unique<LabelCache>(*renderer, *rasterizer);
  return ::testing::AssertionSuccess();
}

void GlRig::Close() {
  // The cache gives its textures back through the renderer, so it goes first. Resetting an empty
  // pointer does nothing, which lets Close run again from the destructor.
  labels.reset();
  rasterizer.reset();
  renderer.reset();
  context.reset();
}

}  // namespace strata::render::testing
