#include "render_test_util.h"

#include <SDL.h>
#include <SDL_image.h>

namespace strata::render::testing {

std::string SavePng(const Image& image, const std::string& name) {
  if (image.Empty()) return {};
  const char* root = std::getenv("STRATA_TEST_OUTPUT");
  std::filesystem::path dir = std::filesystem::path(root ? root : "test-output") / "render";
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

}  // namespace strata::render::testing
