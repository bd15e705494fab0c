/*
 * Runs one ImGui context with its SDL2 and OpenGL 3 backends from start to shutdown. In each
 * frame, events go in first, NewFrame opens the frame, the widgets are built, and Finish closes it
 * and returns a digest of what would be drawn. DrawFinished then paints that result, so a caller
 * can compare digests before painting; Render does both steps at once. The GL context must be
 * current for start, drawing, font changes and shutdown.
 */
#include "ui/imgui_layer.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/log.h"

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
  // Returning here destroys the layer, and the destructor undoes only the parts whose flags are
  // set.
  if (!layer->glInit_) return base::Fail("ImGui backends could not start");
  return layer;
}

// The backends go before the context because they keep their state in it.
ImGuiLayer::~ImGuiLayer() {
  if (glInit_) ImGui_ImplOpenGL3_Shutdown();
  if (sdlInit_) ImGui_ImplSDL2_Shutdown();
  if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

void ImGuiLayer::ProcessEvent(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

void ImGuiLayer::NewFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // Written after the SDL backend has set its own mouse state and before ImGui::NewFrame reads it;
  // in another order the override would be lost. Only the primary button is replaced.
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
  Finish();
  DrawFinished();
}

// Hashes the draw lists that the backend would paint. Returns 0 when there is no valid draw data.
// std::hash may differ between builds, so compare digests only within one run.
std::uint64_t ImGuiLayer::Finish() {
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data || !data->Valid) return 0;
  std::uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](std::string_view bytes) {
    digest = (digest ^ std::hash<std::string_view>{}(bytes)) * 1099511628211ull;
  };
  // Hashes raw bytes, so use it only for types without padding, whose stray bytes would make equal
  // frames differ.
  auto mixValue = [&mix](const auto& value) {
    mix(std::string_view(reinterpret_cast<const char*>(&value), sizeof(value)));
  };
  mixValue(data->DisplaySize);
  mixValue(data->FramebufferScale);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    mix(std::string_view(reinterpret_cast<const char*>(list->VtxBuffer.Data),
                         static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert)));
    mix(std::string_view(reinterpret_cast<const char*>(list->IdxBuffer.Data),
                         static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx)));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      mixValue(cmd.ClipRect);
      mixValue(cmd.TextureId);
      mixValue(cmd.ElemCount);
      mixValue(cmd.IdxOffset);
      mixValue(cmd.VtxOffset);
      // A draw callback may show anything: such a frame never looks like another.
      if (cmd.UserCallback) mixValue(++callbackFrames_);
    }
  }
  return digest;
}

// Needs a finished frame; the draw data stays valid until the next NewFrame.
void ImGuiLayer::DrawFinished() { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); }

// GetIO needs a context, so without one these queries answer false.
bool ImGuiLayer::TextFieldHasFocus() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }
bool ImGuiLayer::WantsKeyboard() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard; }

namespace {
// The font the composition's labels are set in.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// ImGui's spacing is made for its 13 px font.
constexpr float kStyleFontPixels = 13;
}  // namespace

void ImGuiLayer::SetFontPixels(float pixels) {
  const float px = std::max(8.0f, std::round(pixels));
  if (px == fontPixels_ || !ImGui::GetCurrentContext()) return;
  fontPixels_ = px;
  ImGuiIO& io = ImGui::GetIO();
  // Before the first frame the backend makes the texture itself; later the old one goes here.
  const bool hadTexture = glInit_ && io.Fonts->TexID != ImTextureID{};
  if (hadTexture) ImGui_ImplOpenGL3_DestroyFontsTexture();
  // Frees the old fonts, so ImFont pointers kept from before become invalid.
  io.Fonts->Clear();
  std::error_code ec;
  ImFont* font = nullptr;
  if (!fontMissing_ && std::filesystem::exists(kFontFile, ec)) {
    // Latin, Greek and Cyrillic names; DejaVu Sans covers them.
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F,
                                      0x2000, 0x206F, 0x2190, 0x21FF, 0x2500, 0x27BF, 0};
    // The atlas keeps the pointer to the ranges until it is built, which is why they are static.
    font = io.Fonts->AddFontFromFileTTF(kFontFile, px, nullptr, kRanges);
  }
  if (!font) {
    if (!fontMissing_) base::LogWarning(std::string("Editor font not found: ") + kFontFile + "; using ImGui's own");
    // Remembered so that later size changes skip the file and do not warn again.
    fontMissing_ = true;
    ImFontConfig config;
    config.SizePixels = px;
    io.Fonts->AddFontDefault(&config);
  }
  // ScaleAllSizes multiplies the current sizes, so start from a fresh style: going from 26 px
  // (factor 2) to 13 px (factor 1) would otherwise leave everything doubled. The reset also drops
  // the colours, so they are set again.
  ImGui::GetStyle() = ImGuiStyle();
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(px / kStyleFontPixels);
  if (hadTexture) ImGui_ImplOpenGL3_CreateFontsTexture();
}

bool ImGuiLayer::WantsMouse() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }

}  // namespace strata::ui
