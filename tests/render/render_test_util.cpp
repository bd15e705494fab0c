#include "render_test_util.h"

#include <SDL.h>
#include <SDL_image.h>

namespace strata::render::testing {

std::string SavePng(const Image& image, const std::string& name, const std::string& folder) {
  if (image.Empty()) return {};
  const char* root = std::getenv("STRATA_TEST_OUTPUT");
  std::filesystem::path dir = std::filesystem::path(root ? root : "test-output") / folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path path = dir / (name + ".png");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                            image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return {};
  int rc = IMG_SavePNG(surface, path.c_str());
  SDL_FreeSurface(surface);
  return rc == 0 ? path.string() : std::string();
}

::testing::AssertionResult GlRig::Open(int width, int height, bool visible) {
  GlContextOptions options;
  options.width = width;
  options.height = height;
  options.visible = visible;
  auto ctx = GlContext::Create(options);
  if (!ctx) return ::testing::AssertionFailure() << "no GL context: " << ctx.error();
  context = std::move(*ctx);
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
  labels.reset();
  rasterizer.reset();
  renderer.reset();
  context.reset();
}

}  // namespace strata::render::testing
