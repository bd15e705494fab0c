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

 private:
  ImGuiLayer() = default;
  bool sdlInit_ = false;
  bool glInit_ = false;
};

}  // namespace strata::ui
