/*
 * Draws a stack of two to four layers as one rectangle, with a shader generated for that kind of
 * stack. Draw works out the joint rectangle and two bit masks (which layers swirl, which fill the
 * whole stack), and ProgramFor looks up or builds the program for them from VertexSource and
 * FragmentSource. Rectangles, texture coordinates, colours and swirl constants then go in as
 * uniform arrays indexed by layer. The vertex array must be bound and the rectangle's six vertices
 * uploaded before Draw is called.
 */
#include "render/gl_layer_stack.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>

#include "base/log.h"
#include "render/gl_program.h"

namespace strata::render {

GlLayerStack::~GlLayerStack() {
  for (auto& [key, program] : programs_)
    if (program.id) glDeleteProgram(program.id);
}

// Straight-alpha layers are blended as the frame would blend them one by one, kept
// premultiplied, so the frame takes the stack with (one, one minus alpha). A pixel centre
// on a layer's edge belongs to it as GL rasterizes: left and bottom edges (in GL's window
// coordinates, y up) in, right and top edges out.
std::string GlLayerStack::VertexSource(int count) {
  // fmt replaces {0} with the layer count, which sizes the arrays, and turns doubled braces into
  // single ones for GLSL.
  std::string source = fmt::format(R"glsl(
precision highp float;
layout(location = 0) in vec2 a_position;
uniform vec2 u_viewSize;
uniform vec4 u_rects[{0}];
uniform vec4 u_uvs[{0}];
noperspective out vec2 v_at;
noperspective out vec2 v_uv[{0}];
void main() {{
  gl_Position = vec4(a_position.x / u_viewSize.x * 2.0 - 1.0, 1.0 - a_position.y / u_viewSize.y * 2.0, 0.0, 1.0);
  v_at = a_position;
)glsl",
                                   count);
  for (int i = 0; i < count; ++i) {
    // Maps the layer's own rectangle onto its texture coordinates. With a layer from x = 100 to
    // 300 and u from 0 to 1, x = 200 gives 0.5 and x = 0 gives -0.5; such values outside the layer
    // are masked by the rectangle test in the fragment stage.
    source += fmt::format(
        "  v_uv[{0}] = mix(u_uvs[{0}].xy, u_uvs[{0}].zw, (a_position - u_rects[{0}].xy) / (u_rects[{0}].zw - "
        "u_rects[{0}].xy));\n",
        i);
  }
  return source + "}\n";
}

std::string GlLayerStack::FragmentSource(int count, unsigned swirls, unsigned fills) {
  std::string source = SwirlFunction();
  source += fmt::format(R"glsl(
precision highp float;
uniform vec4 u_rects[{0}];
uniform vec4 u_colors[{0}];
uniform vec3 u_swirls[{0}];
uniform sampler2D u_layers[{0}];
noperspective in vec2 v_at;
noperspective in vec2 v_uv[{0}];
layout(location = 0) out vec4 fragColor;
void main() {{
  vec3 rgb = vec3(0.0);
  float a = 0.0;
)glsl",
                        count);
  for (int i = 0; i < count; ++i) {
    // Bit i of each mask belongs to layer i, counted from the bottom of the stack.
    const bool swirl = (swirls >> i) & 1u, fill = (fills >> i) & 1u;
    // A layer as large as the stack covers every pixel the pass does: no test needed.
    source += fmt::format(R"glsl(
  {{
    vec2 uv = v_uv[{0}];
    {1}
    vec4 s = texture(u_layers[{0}], uv) * u_colors[{0}];
    {2}
    rgb = s.rgb * s.a + rgb * (1.0 - s.a);
    a = s.a + a * (1.0 - s.a);
  }}
)glsl",
                          i,
                          swirl ? fmt::format("uv = Swirl(uv, u_swirls[{0}]);", i) : std::string(),
                          fill ? std::string()
                               : fmt::format("vec4 r = u_rects[{0}];\n    s.a *= float(v_at.x >= r.x && v_at.x < r.z "
                                             "&& v_at.y > r.y && v_at.y <= r.w);",
                                             i));
  }
  source += "  fragColor = vec4(rgb, a);\n}\n";
  return source;
}

const GlLayerStack::Program* GlLayerStack::ProgramFor(int count, unsigned swirls, unsigned fills) {
  // Count from bit 16 up, fills in bits 8 to 15, swirls in bits 0 to 7: three layers with fills
  // 101 and swirls 010 give 0x30502. The masks may not outgrow eight bits, or keys would collide.
  const unsigned key = static_cast<unsigned>(count) << 16 | fills << 8 | swirls;
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.id ? &found->second : nullptr;
  // Entries of a std::map stay where they are when others are added, so the pointer returned here
  // remains valid.
  Program& p = programs_[key];  // a failed build stays recorded, so it is tried once
  auto linked = LinkProgram(FragmentSource(count, swirls, fills).c_str(), VertexSource(count).c_str());
  if (!linked) {
    base::LogError("Layer stack shader: " + linked.error());
    return nullptr;
  }
  p.id = *linked;
  p.viewSize = glGetUniformLocation(p.id, "u_viewSize");
  p.rects = glGetUniformLocation(p.id, "u_rects");
  p.uvs = glGetUniformLocation(p.id, "u_uvs");
  p.colors = glGetUniformLocation(p.id, "u_colors");
  p.swirls = glGetUniformLocation(p.id, "u_swirls");
  // glUniform calls write to the program in use. Layer i samples texture unit i in every draw, so
  // setting this once per program is enough; the list needs one entry for each of kMaxLayers.
  glUseProgram(p.id);
  const GLint units[kMaxLayers] = {0, 1, 2, 3};
  glUniform1iv(glGetUniformLocation(p.id, "u_layers"), count, units);
  return &p;
}

bool GlLayerStack::Draw(std::span<const StackLayer> layers, int first, int frameWidth, int frameHeight) {
  const int count = static_cast<int>(layers.size());
  if (count < 2 || count > kMaxLayers) return false;
  float minX = layers[0].minX, minY = layers[0].minY, maxX = layers[0].maxX, maxY = layers[0].maxY;
  for (const StackLayer& l : layers) {
    minX = std::min(minX, l.minX);
    minY = std::min(minY, l.minY);
    maxX = std::max(maxX, l.maxX);
    maxY = std::max(maxY, l.maxY);
  }
  unsigned swirls = 0, fills = 0;
  for (int i = 0; i < count; ++i) {
    const StackLayer& l = layers[i];
    if (l.swirl) swirls |= 1u << i;
    // Exact comparison works here because the joint bounds are copies of the layers' own values,
    // with no arithmetic in between.
    if (l.minX == minX && l.minY == minY && l.maxX == maxX && l.maxY == maxY) fills |= 1u << i;
  }
  const Program* p = ProgramFor(count, swirls, fills);
  if (!p) return false;
  float rects[kMaxLayers * 4], uvs[kMaxLayers * 4], colors[kMaxLayers * 4], swirlValues[kMaxLayers * 3] = {};
  for (int i = 0; i < count; ++i) {
    const StackLayer& l = layers[i];
    const float rect[4] = {l.minX, l.minY, l.maxX, l.maxY}, uv[4] = {l.u0, l.v0, l.u1, l.v1};
    const float color[4] = {l.color.r, l.color.g, l.color.b, l.color.a};
    for (int k = 0; k < 4; ++k) {
      rects[i * 4 + k] = rect[k];
      uvs[i * 4 + k] = uv[k];
      colors[i * 4 + k] = color[k];
    }
    if (l.swirl) {
      swirlValues[i * 3] = l.swirl->turn;
      swirlValues[i * 3 + 1] = l.swirl->tightness;
      swirlValues[i * 3 + 2] = l.swirl->edge;
    }
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, l.texture);
  }
  glUseProgram(p->id);
  glUniform2f(p->viewSize, static_cast<float>(frameWidth), static_cast<float>(frameHeight));
  glUniform4fv(p->rects, count, rects);
  glUniform4fv(p->uvs, count, uvs);
  glUniform4fv(p->colors, count, colors);
  // Without a swirled layer the shader does not use this uniform, and its location can be -1.
  if (p->swirls >= 0) glUniform3fv(p->swirls, count, swirlValues);
  // The shader's result is already multiplied by its alpha. Multiplying again would darken it: red
  // at alpha 0.5 arrives as 0.5 and would land as 0.25. The second call restores the
  // straight-alpha blending that the renderer's single draws rely on.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, first, 6);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The renderer binds the textures of its plain draws without choosing a unit, so unit 0 has to
  // be active again.
  glActiveTexture(GL_TEXTURE0);
  return true;
}

}  // namespace strata::render
