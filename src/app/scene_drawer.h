// Draws a scene through a Renderer: the main camera's background, then the line renderers of
// the objects outside any canvas, seen through the main camera, then every canvas with its
// active objects depth-first (the first child behind its later siblings), raw images as
// textured quads and text labels through the label cache. Objects being destroyed are no longer
// drawn. A frame is planned first and drawn after, so a frame that would look like the one
// drawn last need not be drawn again. Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/layout.h"
#include "engine/scene.h"
#include "render/label_cache.h"
#include "render/renderer.h"

namespace strata::app {

// What a frame draws, in order, with the versions of the pictures and the values of the
// materials it draws with: two equal plans look the same on screen.
struct FramePlan {
  struct Item {
    std::variant<render::QuadItem, render::LineItem> draw;
    std::uint64_t textureVersion = 0;
    std::optional<render::MaterialProperties> material;
    friend bool operator==(const Item&, const Item&) = default;
  };
  int width = 0, height = 0;
  render::Color background{0, 0, 0, 1};
  std::optional<render::Camera> camera;
  double time = 0;
  bool animated = false;  // a material moves with time: no two frames look the same
  std::vector<Item> items;

  bool LooksLike(const FramePlan& other) const {
    return !animated && !other.animated && width == other.width && height == other.height &&
           SameClear(background, other.background) && camera == other.camera && items == other.items;
  }
  // The frame is cleared to 8 bits a channel: a slow background fade changes the picture only
  // when one of them moves to the next step.
  static bool SameClear(const render::Color& a, const render::Color& b) {
    auto step = [](float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
    return step(a.r) == step(b.r) && step(a.g) == step(b.g) && step(a.b) == step(b.b) && step(a.a) == step(b.a);
  }
};

class SceneDrawer {
 public:
  SceneDrawer(render::Renderer& renderer, render::LabelCache* labels) : renderer_(renderer), labels_(labels) {}

  // Plans the frame and draws it (the caller presents it).
  void Draw(engine::Scene& scene, int pixelWidth, int pixelHeight);

  // Plans the scene's frame: labels are made ready, nothing is drawn.
  void Prepare(engine::Scene& scene, int pixelWidth, int pixelHeight);
  // The planned frame would look like the frame drawn last.
  bool PreparedLooksDrawn() const { return drawnValid_ && planned_.LooksLike(drawn_); }
  // Begins the frame, draws the planned one and ends the frame.
  void DrawPrepared();

 private:
  void Submit(const render::QuadItem& quad);
  void Submit(render::LineItem line);
  void NoteMaterial(render::MaterialId material, FramePlan::Item& item);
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
  FramePlan planned_, drawn_;
  bool drawnValid_ = false;
};

}  // namespace strata::app
