// Layout rectangles and the label component: scene-side data that the renderer draws.
// Coordinates are canvas units with y up (anchor (0,1) is the parent's top-left corner).
#pragma once

#include <cstdint>
#include <string>

#include "engine/math.h"
#include "engine/scene.h"

namespace strata::engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Component {
  STRATA_COMPONENT(RectTransform)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};  // the pivot's offset from its anchor reference point
  Vec2 sizeDelta{100, 100};  // size beyond the anchors' span
  Vec3 localScale{1, 1, 1};
  float rotationDegrees = 0;  // about the pivot, counter-clockwise

  // Fills the parent: anchors (0,0)-(1,1), zero offsets.
  void Stretch();
  // This rectangle inside a parent rectangle, before scale and rotation.
  Rect Resolve(const Rect& parent) const;

  const FieldTable& Fields() const override;
};

// The root of drawn UI: its rectangle is the window, in canvas units. Canvas units are pixels
// scaled so that a 1920 x 1080 reference fills the window (width and height weighed equally).
class Canvas : public Component {
  STRATA_COMPONENT(Canvas)
 public:
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  // Pixels per canvas unit for a window of the given size (1 for a size of 0).
  float ScaleFactor(int pixelWidth, int pixelHeight) const;
  // The canvas rectangle for that window; set by the drawing code each frame.
  Rect rect{0, 0, 1920, 1080};
};

// A picture on the canvas: a texture (a renderer id; 0: none) tinted by a colour whose alpha is
// the opacity, drawn through an optional material.
class RawImage : public Component {
  STRATA_COMPONENT(RawImage)
 public:
  std::uint32_t texture = 0;
  std::uint32_t material = 0;
  Color color = Color::White();
  bool raycastTarget = true;

  const FieldTable& Fields() const override;
};

// The rectangle of `obj` in canvas units: resolved from the canvas it sits under (the Canvas
// component's last rectangle) down through every RectTransform; an object without one takes its
// parent's rectangle.
Rect WorldRect(const GameObject& obj);
// Moves `obj` under `parent` (nullptr: a root). With keepPlacement its anchors and pivot stay
// and its size and position are adjusted so that it covers the same rectangle on screen.
void SetParent(GameObject& obj, GameObject* parent, bool keepPlacement);

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
const EnumInfo& EnumInfoFor(TextAlignment);

// How a label's outline width is measured: in canvas units, or relative to its font size
// (width x font size / 4, so 0.2 at size 40 is a 2-unit outline that grows with the text).
enum class OutlineMeasure { CanvasUnits = 0, FontSize = 1 };
const EnumInfo& EnumInfoFor(OutlineMeasure);

// A rich-text label: UTF-8 text with a fill colour and an outline.
class TextLabel : public Component {
  STRATA_COMPONENT(TextLabel)
 public:
  std::string text;
  float fontSize = 36;
  Color color = Color::White();
  Color outlineColor{0, 0, 0, 1};
  float outlineWidth = 0;
  OutlineMeasure outlineMeasure = OutlineMeasure::CanvasUnits;
  TextAlignment alignment = TextAlignment::Center;
  bool verticalCenter = true;

  // The outline's width in canvas units.
  float OutlineCanvasUnits() const;

  const FieldTable& Fields() const override;
};

// A plain text label: UTF-8 text in one colour at a whole-number font size, centred in its
// rectangle, with no outline. Separate from TextLabel so a template can ask for one or the other.
class PlainTextLabel : public Component {
  STRATA_COMPONENT(PlainTextLabel)
 public:
  std::string text;
  int fontSize = 14;
  Color color = Color::White();
  TextAlignment alignment = TextAlignment::Center;

  const FieldTable& Fields() const override;
};

}  // namespace strata::engine
