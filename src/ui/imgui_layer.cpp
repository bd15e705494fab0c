#include "ui/imgui_layer.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

namespace strata::ui {

base::Result<std::unique_ptr<ImGuiLayer>> ImGuiLayer::Create(SDL_Window* window) {
  if (!window || !SDL_GL_GetCurrentContext()) return base::Fail("ImGui needs a window with a current GL context");
  std::unique_ptr<ImGuiLayer> layer(new ImGuiLayer());
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window placement is the program's, not a file in the working folder
  ImGui::StyleColorsDark();
  layer->sdlInit_ = ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
  layer->glInit_ = layer->sdlInit_ && ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!layer->glInit_) return base::Fail("ImGui backends could not start");
  return layer;
}

ImGuiLayer::~ImGuiLayer() {
  if (glInit_) ImGui_ImplOpenGL3_Shutdown();
  if (sdlInit_) ImGui_ImplSDL2_Shutdown();
  if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

void ImGuiLayer::ProcessEvent(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

void ImGuiLayer::NewFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  if (override_) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(overrideX_, overrideY_);
    io.MouseDown[0] = overrideDown_;
  }
  ImGui::NewFrame();
}

void ImGuiLayer::OverridePointer(float x, float y, bool primaryDown) {
  override_ = true;
  overrideX_ = x;
  overrideY_ = y;
  overrideDown_ = primaryDown;
}

void ImGuiLayer::Render() {
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool ImGuiLayer::TextFieldHasFocus() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }
bool ImGuiLayer::WantsMouse() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }

}  // namespace strata::ui
