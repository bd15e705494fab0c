// Dear ImGui over the scene: owns the ImGui context with its SDL2 and OpenGL 3 backends.
// The editor draws its widgets between NewFrame and Render; Render runs after the scene.
// Main thread only; needs the window's GL context to be current.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.h"

struct SDL_Window;
union SDL_Event;

namespace strata::ui {

class ImGuiLayer {
 public:
  static base::Result<std::unique_ptr<ImGuiLayer>> Create(SDL_Window* window);
  // The editor's text in the labels' font at `pixels` (rounded; the widgets' spacing follows).
  // Rebuilds the font atlas when the size changed; call outside a frame (before NewFrame).
  // Without the font file ImGui's own font stays, scaled, with one warning.
  void SetFontPixels(float pixels);
  float FontPixels() const { return fontPixels_; }
  // ImGui uses the keyboard (a focused or active widget, an open popup): keys are not shortcuts.
  bool WantsKeyboard() const;
  ~ImGuiLayer();
  ImGuiLayer(const ImGuiLayer&) = delete;
  ImGuiLayer& operator=(const ImGuiLayer&) = delete;

  void ProcessEvent(const SDL_Event& event);
  void NewFrame();
  // Ends the frame's widgets and draws them (Finish, then DrawFinished).
  void Render();
  // Ends the frame's widgets without drawing them; returns a digest of what they would draw,
  // equal for two frames that look the same.
  std::uint64_t Finish();
  // Draws what the last Finish ended.
  void DrawFinished();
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
  float fontPixels_ = 0;
  std::uint64_t callbackFrames_ = 0;
  bool fontMissing_ = false;
};

}  // namespace strata::ui
