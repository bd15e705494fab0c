#include "render/gl_context.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace strata::render {

namespace {

// Mesa loads its driver (swrast_dri.so and kin) per X display, and SDL loads X extension
// libraries on demand; both are unloaded when SDL closes the display while they still own
// state reachable only from their own globals. Once unloaded, leak checks report that state
// from an unknown module that no suppression can name. Keeping the driver and the window
// system's client libraries resident for the life of the process avoids that (and a window
// opened again reuses them).
int PinDriver(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  static const char* const kPinned[] = {"_dri.so", "libgallium", "libX", "libxcb", "libxkbcommon",
                                        "libwayland", "libdecor", "libdbus", "libGLX", "libEGL"};
  if (name && *name) {
    for (const char* part : kPinned)
      if (std::strstr(name, part)) {
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        break;
      }
  }
  return 0;
}

void PinGlDriver() { dl_iterate_phdr(PinDriver, nullptr); }

// Mesa's software rasterizer starts a thread per core and wakes them all for every frame.
// Past a handful, more threads add wake-ups and little speed for what a composition draws,
// so unless the user chose a number, it gets at most kSoftwareGlThreads. Read once, when the
// driver opens the display; other drivers ignore it.
constexpr unsigned kSoftwareGlThreads = 6;

void LimitSoftwareGlThreads() {
  if (std::getenv("LP_NUM_THREADS")) return;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  setenv("LP_NUM_THREADS", std::to_string(std::min(cores, kSoftwareGlThreads)).c_str(), 0);
}

}  // namespace

base::Result<std::unique_ptr<GlContext>> GlContext::Create(const GlContextOptions& options) {
  std::unique_ptr<GlContext> ctx(new GlContext());
  LimitSoftwareGlThreads();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return base::Fail(std::string("SDL video: ") + SDL_GetError());
  ctx->videoInit_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // An alpha channel, so a recorded or transparent frame keeps its coverage.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  ctx->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  options.width, options.height, flags);
  if (!ctx->window_) return base::Fail(std::string("SDL window: ") + SDL_GetError());
  ctx->context_ = SDL_GL_CreateContext(ctx->window_);
  if (!ctx->context_) return base::Fail(std::string("GL 3.3 core context: ") + SDL_GetError());
  ctx->MakeCurrent();
  PinGlDriver();
  if (options.vsync) {
    ctx->swapWaits_ = SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  return ctx;
}

GlContext::~GlContext() {
  PinGlDriver();  // what SDL loaded since the window opened stays mapped too
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlContext::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

void GlContext::Swap() { SDL_GL_SwapWindow(window_); }

double GlContext::RefreshRate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

TextureSize GlContext::DrawableSize() const {
  TextureSize size;
  SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
  return size;
}

}  // namespace strata::render
