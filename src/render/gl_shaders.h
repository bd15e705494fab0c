// GLSL sources of the named shaders, for the GL backend. The bodies are valid GLSL ES 3.00
// as well as GLSL 3.30 core; only the version line differs between the two.
#pragma once

#include <string>

#include "render/shader_catalog.h"

namespace strata::render {

inline constexpr const char* kDesktopVersionLine = "#version 330 core\n";
inline constexpr const char* kEsVersionLine = "#version 300 es\n";

// Every shader shares this vertex stage: a_position in pixels (top-left origin, y down),
// a_uv passed through.
const char* VertexShaderBody();
const char* FragmentShaderBody(ShaderKind kind);

// Turns Y/U/V plane textures into opaque colour, one fragment per pixel of the picture.
const char* YuvFragmentBody();

// The full source for the desktop context.
std::string DesktopSource(const char* body);

}  // namespace strata::render
