// Draws a scene through a Renderer: the main camera's background, then every canvas with its
// active objects depth-first (the first child behind its later siblings), raw images as
// textured quads and text labels through the label cache. Main thread only.
#pragma once

#include <cstdint>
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
  void DrawLabel(const engine::TextLabel& label, const engine::Rect& rect);
  render::Vec2 ToPixels(float x, float y) const;

  render::Renderer& renderer_;
  render::LabelCache* labels_;
  float scale_ = 1;         // pixels per canvas unit
  float pixelHeight_ = 0;
  std::unordered_set<std::uint64_t> drawnLabels_, lastLabels_;
};

}  // namespace strata::app
