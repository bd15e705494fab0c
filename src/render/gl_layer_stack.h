// Several rectangles stacked over about the same part of the frame, drawn in one pass: the
// shader samples each and blends them bottom to top, and the frame takes the result once.
// On a software rasterizer a full-frame blended pass costs the same whatever it shows, so a
// stack of translucent full-screen layers (a composition's usual look) costs about a third.
// Needs the GL context of the renderer that owns it; main thread only.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

#include "render/gl_shaders.h"
#include "render/render_types.h"

namespace strata::render {

struct StackLayer {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // frame pixels, y down
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;          // texture coordinates at (minX, minY) and (maxX, maxY)
  Color color;
  unsigned texture = 0;
  std::optional<SwirlConstants> swirl;  // drawn through the swirl shader
};

class GlLayerStack {
 public:
  static constexpr int kMaxLayers = 4;

  GlLayerStack() = default;
  ~GlLayerStack();
  GlLayerStack(const GlLayerStack&) = delete;
  GlLayerStack& operator=(const GlLayerStack&) = delete;

  // Draws 2..kMaxLayers layers, bottom first, as the 6 vertices at `first` of the bound
  // vertex array (a rectangle holding them all). Blending is left as the renderer keeps it.
  // False when the pass's shader cannot be built (then nothing is drawn).
  bool Draw(std::span<const StackLayer> layers, int first, int frameWidth, int frameHeight);

  // The shaders for `count` layers: those whose bit is set in `swirls` swirled, those whose
  // bit is set in `fills` as large as the whole stack. Each layer's texture coordinates are
  // interpolated from the corners, as its own quad would interpolate them.
  static std::string VertexSource(int count);
  static std::string FragmentSource(int count, unsigned swirls, unsigned fills);

 private:
  struct Program {
    unsigned id = 0;
    int viewSize = -1, rects = -1, uvs = -1, colors = -1, swirls = -1;
  };
  const Program* ProgramFor(int count, unsigned swirls, unsigned fills);

  std::map<unsigned, Program> programs_;  // by count, fill and swirl bits
};

}  // namespace strata::render
