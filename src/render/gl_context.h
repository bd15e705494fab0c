// An SDL window with a current OpenGL 3.3 core context, for the program's main window, the
// rendered tests and the benchmark. Main thread only; create it before a GlRenderer and
// destroy it after.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "render/render_types.h"

struct SDL_Window;

namespace strata::render {

struct GlContextOptions {
  int width = 1280, height = 720;  // pixels
  bool visible = false;            // hidden windows serve tests and off-screen work
  bool resizable = false;
  bool vsync = false;
  std::string title = "Strata";
};

class GlContext {
 public:
  // Fails with SDL's reason when there is no display or no 3.3 core context.
  static base::Result<std::unique_ptr<GlContext>> Create(const GlContextOptions& options);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  SDL_Window* Window() const { return window_; }
  void MakeCurrent();
  // Presents the frame drawn; read pixels back before this.
  void Swap();
  // The size of the drawable in pixels (may differ from the window size on high-DPI screens).
  TextureSize DrawableSize() const;
  // Whether the driver took the request to wait for the display when presenting (vsync);
  // some take it and still return at once.
  bool SwapWaits() const { return swapWaits_; }
  // The refresh rate of the window's display in Hz; 0 when the display does not say.
  double RefreshRate() const;

 private:
  GlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool videoInit_ = false;
  bool swapWaits_ = false;
};

}  // namespace strata::render
