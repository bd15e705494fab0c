// Draws a scene through a Renderer: the main camera's background, then the line renderers of
// the objects outside any canvas, seen through the main camera, then every canvas with its
// active objects depth-first (the first child behind its later siblings), raw images as
// textured quads and text labels through the label cache. Objects being destroyed are no longer
// drawn. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/layout.h"
#include "engine/scene.h"
#include "render/label_cache.h"
#include "render/renderer.h"

namespace strata::app {

class SceneDrawer {
 public:
  SceneDrawer(render::Renderer& renderer, render::LabelCache* labels) : renderer_(renderer), labels_(labels) {}

  // Begins the frame, draws the scene and ends the frame (the caller presents it).
  void Draw(engine::Scene& scene, int pixelWidth, int pixelHeight);

 private:
  void DrawObject(engine::GameObject& obj, const engine::Rect& parentRect);
  void DrawImage(const engine::RawImage& image, const engine::Rect& rect, const engine::RectTransform* rt);
  // Lines of `obj` and its subtree, world objects only.
  void DrawLines(engine::GameObject& obj);
  struct LabelLook {
    const std::string& text;
    float fontSize;
    engine::Color color, outlineColor;
    float outlineWidth;
    engine::TextAlignment alignment;
    bool verticalCenter;
  };
  void DrawLabel(const void* owner, const LabelLook& look, const engine::Rect& rect, const engine::RectTransform* rt);
  render::Vec2 ToPixels(float x, float y) const;

  render::Renderer& renderer_;
  render::LabelCache* labels_;
  float scale_ = 1;         // pixels per canvas unit
  float pixelHeight_ = 0;
  std::unordered_set<std::uint64_t> drawnLabels_, lastLabels_;
};

}  // namespace strata::app
