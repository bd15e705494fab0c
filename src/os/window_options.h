// Desktop window operations of the settings panel: full screen, always on top, opacity and
// click-through. Serves the appearance options; the app hands in its SDL window.
//
// Feature list of the SDL backend (SDL2 on X11/Wayland):
//   full screen      yes (desktop mode, no mode switch)
//   always on top    yes (SDL >= 2.0.16; the window manager may still ignore it)
//   opacity          where the window manager composites; an error where it refuses
//   click-through    no: SDL2 has no input-pass-through window; switching it on reports
//                    "not supported" (switching it off succeeds), and logs nothing itself
// Thread: main thread (SDL's video calls must stay on the thread that made the window).
#pragma once

#include "base/result.h"

struct SDL_Window;

namespace strata::os {

class WindowOptions {
 public:
  virtual ~WindowOptions() = default;

  virtual base::Status SetFullScreen(bool fullScreen) = 0;
  virtual base::Status SetAlwaysOnTop(bool alwaysOnTop) = 0;
  // Opacity of the whole window, 0 (invisible) to 1 (opaque); values outside are clamped,
  // NaN reads as 1.
  virtual base::Status SetWindowTransparency(float opacity) = 0;
  virtual base::Status SetClickThrough(bool clickThrough) = 0;
};

// For tests and headless runs: accepts every call and remembers the last value.
class NullWindowOptions final : public WindowOptions {
 public:
  base::Status SetFullScreen(bool fullScreen) override;
  base::Status SetAlwaysOnTop(bool alwaysOnTop) override;
  base::Status SetWindowTransparency(float opacity) override;
  base::Status SetClickThrough(bool clickThrough) override;

  bool fullScreen() const { return fullScreen_; }
  bool alwaysOnTop() const { return alwaysOnTop_; }
  float opacity() const { return opacity_; }
  bool clickThrough() const { return clickThrough_; }
  int calls() const { return calls_; }

 private:
  bool fullScreen_ = false;
  bool alwaysOnTop_ = false;
  float opacity_ = 1.0f;
  bool clickThrough_ = false;
  int calls_ = 0;
};

// Over an SDL window the caller owns and keeps alive longer than this object.
class SdlWindowOptions final : public WindowOptions {
 public:
  explicit SdlWindowOptions(SDL_Window* window);

  base::Status SetFullScreen(bool fullScreen) override;
  base::Status SetAlwaysOnTop(bool alwaysOnTop) override;
  base::Status SetWindowTransparency(float opacity) override;
  base::Status SetClickThrough(bool clickThrough) override;

 private:
  SDL_Window* window_;
};

// The value SetWindowTransparency applies: clamped to [0, 1], NaN as 1.
float ClampOpacity(float opacity);

}  // namespace strata::os
