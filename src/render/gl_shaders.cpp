#include "render/gl_shaders.h"

#include <algorithm>
#include <cmath>

namespace strata::render {
namespace {

// Every vertex has w = 1, so values interpolated without perspective are the same, and a
// software rasterizer interpolates them for less.
constexpr const char* kVertex = R"glsl(
precision highp float;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
uniform vec2 u_viewSize;
noperspective out vec2 v_uv;
void main() {
  vec2 ndc = vec2(a_position.x / u_viewSize.x * 2.0 - 1.0, 1.0 - a_position.y / u_viewSize.y * 2.0);
  gl_Position = vec4(ndc, 0.0, 1.0);
  v_uv = a_uv;
}
)glsl";

constexpr const char* kDefaultFragment = R"glsl(
precision highp float;
noperspective in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = texture(u_texture, v_uv) * u_color;
}
)glsl";

// A swirl: the picture is turned about its centre by an angle that is largest at the centre
// and fades to nothing at half the picture's width, so the edges stay put (see
// SwirlConstantsFor for what does not change over the picture).
constexpr const char* kSwirlFunction = R"glsl(
vec2 Swirl(vec2 at, vec3 k) {
  vec2 d = at - vec2(0.5);
  float r = length(d) * 2.0;
  float angle = r < 1.0 ? k.x * (exp(-k.y * r) - k.z) : 0.0;
  float s = sin(angle);
  float c = cos(angle);
  return vec2(0.5) + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
}
)glsl";

constexpr const char* kSpiralFragment = R"glsl(
precision highp float;
noperspective in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform vec3 u_swirl;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = texture(u_texture, Swirl(v_uv, u_swirl)) * u_color;
}
)glsl";

// Lines carry their 0..1 coordinate along the line in v_uv.x.
constexpr const char* kLineFragment = R"glsl(
precision highp float;
noperspective in vec2 v_uv;
uniform vec4 u_color;
uniform vec4 _Color1;
uniform vec4 _Color2;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = mix(_Color1, _Color2, clamp(v_uv.x, 0.0, 1.0)) * u_color;
}
)glsl";

// Drawn over the whole target (to make the RGBA) or as a quad (plain drawing), with v_uv
// running over the picture. Nearest sampling picks the
// pixel's own luma sample; the chroma coordinates are scaled (u_chromaScale) so that nearest
// sampling picks the chroma sample covering the pixel, also for odd sizes.
constexpr const char* kYuvFragment = R"glsl(
precision highp float;
noperspective in vec2 v_uv;
uniform sampler2D u_planeY;
uniform sampler2D u_planeU;
uniform sampler2D u_planeV;
uniform vec2 u_chromaScale;
uniform vec4 u_color;
uniform int u_interleaved;
uniform vec3 u_offset;
uniform vec3 u_scale;
uniform mat3 u_matrix;
layout(location = 0) out vec4 fragColor;
void main() {
  vec2 c = v_uv * u_chromaScale;
  float y = texture(u_planeY, v_uv).r;
  vec2 uv = u_interleaved != 0 ? texture(u_planeU, c).rg : vec2(texture(u_planeU, c).r, texture(u_planeV, c).r);
  vec3 yuv = (vec3(y, uv) - u_offset) * u_scale;
  fragColor = vec4(clamp(u_matrix * yuv, 0.0, 1.0), 1.0) * u_color;
}
)glsl";

}  // namespace

const char* VertexShaderBody() { return kVertex; }
const char* SwirlFunction() { return kSwirlFunction; }
const char* YuvFragmentBody() { return kYuvFragment; }

const char* FragmentShaderBody(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::Default: return kDefaultFragment;
    case ShaderKind::SpiralEffect: {
      static const std::string spiral = std::string(kSwirlFunction) + kSpiralFragment;
      return spiral.c_str();
    }
    case ShaderKind::LineGradient: return kLineFragment;
  }
  return kDefaultFragment;
}

SwirlConstants SwirlConstantsFor(float strength, float tightness, float timeScale, double time) {
  constexpr double kPi = 3.14159265358979;
  const double tight = std::max(static_cast<double>(tightness), 0.01), edge = std::exp(-tight);
  const double breathing = 1.0 + 0.5 * std::sin(time * timeScale * 2.0 * kPi);
  return {static_cast<float>(strength * kPi * breathing / (1.0 - edge)), static_cast<float>(tight),
          static_cast<float>(edge)};
}

std::string DesktopSource(const char* body) { return std::string(kDesktopVersionLine) + body; }

}  // namespace strata::render
