// GLSL 3.30 core sources of the named shaders, for the GL backend (bodies without the
// version line).
#pragma once

#include <string>

#include "render/shader_catalog.h"

namespace strata::render {

inline constexpr const char* kDesktopVersionLine = "#version 330 core\n";

// Every shader shares this vertex stage: a_position in pixels (top-left origin, y down),
// a_uv passed through.
const char* VertexShaderBody();
const char* FragmentShaderBody(ShaderKind kind);

// `vec2 Swirl(vec2 at, vec3 k)`: where the swirl shader samples for texture coordinate `at`,
// k being SwirlConstantsFor's values.
const char* SwirlFunction();

// The swirl turns a point at distance r from the centre (1 = half the picture's width) by
// turn x (exp(-tightness x r) - edge), nothing from r = 1 on. Tightness concentrates the
// turn toward the centre; strength scales it (1 = half a turn at the centre); the turn
// breathes with time x time scale; strength 0 leaves the picture untouched. Worked out once
// a draw rather than for every pixel.
struct SwirlConstants {
  float turn = 0, tightness = 0, edge = 0;
};
SwirlConstants SwirlConstantsFor(float strength, float tightness, float timeScale, double time);

// Turns Y/U/V plane textures into opaque colour, one fragment per pixel of the picture.
const char* YuvFragmentBody();

// The full source for the desktop context.
std::string DesktopSource(const char* body);

}  // namespace strata::render
