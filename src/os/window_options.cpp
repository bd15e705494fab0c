// SDL2 window operations and the null double.
#include "os/window_options.h"

#include <SDL.h>

#include <cmath>

namespace strata::os {

float ClampOpacity(float opacity) {
  if (std::isnan(opacity)) return 1.0f;
  if (opacity < 0.0f) return 0.0f;
  if (opacity > 1.0f) return 1.0f;
  return opacity;
}

// ---- NullWindowOptions ----

base::Status NullWindowOptions::SetFullScreen(bool fullScreen) {
  ++calls_;
  fullScreen_ = fullScreen;
  return base::Ok{};
}

base::Status NullWindowOptions::SetAlwaysOnTop(bool alwaysOnTop) {
  ++calls_;
  alwaysOnTop_ = alwaysOnTop;
  return base::Ok{};
}

base::Status NullWindowOptions::SetWindowTransparency(float opacity) {
  ++calls_;
  opacity_ = ClampOpacity(opacity);
  return base::Ok{};
}

base::Status NullWindowOptions::SetClickThrough(bool clickThrough) {
  ++calls_;
  clickThrough_ = clickThrough;
  return base::Ok{};
}

// ---- SdlWindowOptions ----

SdlWindowOptions::SdlWindowOptions(SDL_Window* window) : window_(window) {}

base::Status SdlWindowOptions::SetFullScreen(bool fullScreen) {
  if (!window_) return base::Fail("no window");
  if (SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    return base::Fail(std::string("full screen refused: ") + SDL_GetError());
  }
  return base::Ok{};
}

base::Status SdlWindowOptions::SetAlwaysOnTop(bool alwaysOnTop) {
  if (!window_) return base::Fail("no window");
#if SDL_VERSION_ATLEAST(2, 0, 16)
  // SDL gives no result: the request goes to the window manager, which may ignore it.
  SDL_SetWindowAlwaysOnTop(window_, alwaysOnTop ? SDL_TRUE : SDL_FALSE);
  return base::Ok{};
#else
  (void)alwaysOnTop;
  return base::Fail("always on top not supported by this SDL");
#endif
}

base::Status SdlWindowOptions::SetWindowTransparency(float opacity) {
  if (!window_) return base::Fail("no window");
  if (SDL_SetWindowOpacity(window_, ClampOpacity(opacity)) != 0) {
    return base::Fail(std::string("window opacity refused: ") + SDL_GetError());
  }
  return base::Ok{};
}

base::Status SdlWindowOptions::SetClickThrough(bool clickThrough) {
  // The window never passes clicks through, so switching it off always holds; the caller says
  // in its own log when switching it on did not.
  if (!clickThrough) return base::Ok{};
  return base::Fail("click-through not supported");
}

}  // namespace strata::os
