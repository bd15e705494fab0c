// Dear ImGui over the scene: owns the ImGui context with its SDL2 and OpenGL 3 backends.
// The editor draws its widgets between NewFrame and Render; Render runs after the scene.
// Main thread only; needs the window's GL context to be current.
#pragma once

#include <memory>

#include "base/result.h"

struct SDL_Window;
union SDL_Event;

namespace strata::ui {

class ImGuiLayer {
 public:
  static base::Result<std::unique_ptr<ImGuiLayer>> Create(SDL_Window* window);
  ~ImGuiLayer();
  ImGuiLayer(const ImGuiLayer&) = delete;
  ImGuiLayer& operator=(const ImGuiLayer&) = delete;

  void ProcessEvent(const SDL_Event& event);
  void NewFrame();
  void Render();
  // A text field has keyboard focus: keys belong to it, not to the program's shortcuts.
  bool TextFieldHasFocus() const;
  bool WantsMouse() const;

  // Rendered tests: from the next NewFrame on, ImGui sees the pointer at (x, y) in display units
  // with the primary button held or not, whatever the display server says; Release ends that.
  void OverridePointer(float x, float y, bool primaryDown);
  void ReleasePointerOverride() { override_ = false; }

 private:
  ImGuiLayer() = default;
  bool sdlInit_ = false;
  bool glInit_ = false;
  bool override_ = false;
  float overrideX_ = 0, overrideY_ = 0;
  bool overrideDown_ = false;
};

}  // namespace strata::ui
