// Leaks on purpose, one way per argument, so the sanitizer build can check that its
// LeakSanitizer suppressions hide only the drivers' own start-up state and never a leak of ours
// that passes through SDL or its companion libraries.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>

namespace {

volatile void* sink = nullptr;

int LeakInAnEventWatch(void*, SDL_Event*) {
  // Allocated by our code in a callback that SDL calls: SDL frames are on this stack.
  char* buffer = new char[333];
  std::memset(buffer, 1, 333);
  sink = buffer;
  sink = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "surface") == 0) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 17, 19, 32, SDL_PIXELFORMAT_RGBA32);
    sink = surface;
  } else if (std::strcmp(what, "image") == 0) {
    // The smallest BMP SDL2_image decodes: one 24-bit pixel.
    static const unsigned char bmp[] = {
        'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
        24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
    SDL_Surface* image = IMG_Load_RW(SDL_RWFromConstMem(bmp, sizeof bmp), 1);
    if (!image) {
      std::fprintf(stderr, "leak_probe: %s\n", IMG_GetError());
      return 2;
    }
    sink = image;
  } else if (std::strcmp(what, "callback") == 0) {
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return 2;
    SDL_AddEventWatch(LeakInAnEventWatch, nullptr);
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    SDL_DelEventWatch(LeakInAnEventWatch, nullptr);
    SDL_Quit();
  } else {
    std::fprintf(stderr, "usage: leak_probe surface|image|callback\n");
    return 2;
  }
  sink = nullptr;
  return 0;
}
