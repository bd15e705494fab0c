#include "engine/layout.h"

#include <cmath>

namespace strata::engine {

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  anchoredPosition = {};
  sizeDelta = {};
}

Rect RectTransform::Resolve(const Rect& parent) const {
  float ax0 = parent.x + anchorMin.x * parent.width;
  float ay0 = parent.y + anchorMin.y * parent.height;
  float ax1 = parent.x + anchorMax.x * parent.width;
  float ay1 = parent.y + anchorMax.y * parent.height;
  float w = (ax1 - ax0) + sizeDelta.x;
  float h = (ay1 - ay0) + sizeDelta.y;
  // The pivot sits at the pivot-weighted point of the anchor span, moved by anchoredPosition.
  float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
  float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
  return Rect{px - w * pivot.x, py - h * pivot.y, w, h};
}

const FieldTable& RectTransform::Fields() const {
  static const FieldTable table = FieldTableBuilder<RectTransform>()
                                      .Field("anchorMin", &RectTransform::anchorMin)
                                      .Field("anchorMax", &RectTransform::anchorMax)
                                      .Field("pivot", &RectTransform::pivot)
                                      .Field("anchoredPosition", &RectTransform::anchoredPosition)
                                      .Field("sizeDelta", &RectTransform::sizeDelta)
                                      .Field("localScale", &RectTransform::localScale)
                                      .Field("rotationDegrees", &RectTransform::rotationDegrees)
                                      .Build();
  return table;
}

float Canvas::ScaleFactor(int pixelWidth, int pixelHeight) const {
  if (pixelWidth <= 0 || pixelHeight <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  float lw = std::log2(static_cast<float>(pixelWidth) / referenceResolution.x);
  float lh = std::log2(static_cast<float>(pixelHeight) / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * matchWidthOrHeight);
}

const FieldTable& RawImage::Fields() const {
  // Texture and material are run-time objects: never copied nor saved.
  static const FieldTable table = FieldTableBuilder<RawImage>()
                                      .Field("color", &RawImage::color)
                                      .Field("raycastTarget", &RawImage::raycastTarget)
                                      .Build();
  return table;
}

Rect WorldRect(const GameObject& obj) {
  if (!obj.Parent()) {
    if (auto* canvas = obj.GetComponent<Canvas>()) return canvas->rect;
    Rect reference{0, 0, 1920, 1080};
    auto* rt = obj.GetComponent<RectTransform>();
    return rt ? rt->Resolve(reference) : reference;
  }
  Rect parent = WorldRect(*obj.Parent());
  auto* rt = obj.GetComponent<RectTransform>();
  return rt ? rt->Resolve(parent) : parent;
}

void SetParent(GameObject& obj, GameObject* parent, bool keepPlacement) {
  auto* rt = obj.GetComponent<RectTransform>();
  if (!keepPlacement || !rt) {
    obj.SetParent(parent);
    return;
  }
  const Rect before = WorldRect(obj);
  obj.SetParent(parent);
  const Rect p = parent ? WorldRect(*parent) : Rect{0, 0, 1920, 1080};
  // Keep the anchors: the size beyond the anchor span and the pivot's offset from its anchor
  // point take up the difference.
  float spanW = (rt->anchorMax.x - rt->anchorMin.x) * p.width;
  float spanH = (rt->anchorMax.y - rt->anchorMin.y) * p.height;
  rt->sizeDelta = {before.width - spanW, before.height - spanH};
  float refX = p.x + rt->anchorMin.x * p.width + spanW * rt->pivot.x;
  float refY = p.y + rt->anchorMin.y * p.height + spanH * rt->pivot.y;
  rt->anchoredPosition = {before.x + before.width * rt->pivot.x - refX, before.y + before.height * rt->pivot.y - refY};
}

const EnumInfo& EnumInfoFor(TextAlignment) {
  static const EnumInfo info{"TextAlignment", {{"Left", 0}, {"Center", 1}, {"Right", 2}}};
  return info;
}

const EnumInfo& EnumInfoFor(OutlineMeasure) {
  static const EnumInfo info{"OutlineMeasure", {{"CanvasUnits", 0}, {"FontSize", 1}}};
  return info;
}

float TextLabel::OutlineCanvasUnits() const {
  return outlineMeasure == OutlineMeasure::FontSize ? outlineWidth * fontSize / 4 : outlineWidth;
}

const FieldTable& TextLabel::Fields() const {
  static const FieldTable table = FieldTableBuilder<TextLabel>()
                                      .Field("text", &TextLabel::text)
                                      .Field("fontSize", &TextLabel::fontSize)
                                      .Field("color", &TextLabel::color)
                                      .Field("outlineColor", &TextLabel::outlineColor)
                                      .Field("outlineWidth", &TextLabel::outlineWidth)
                                      .Field("outlineMeasure", &TextLabel::outlineMeasure)
                                      .Field("alignment", &TextLabel::alignment)
                                      .Field("verticalCenter", &TextLabel::verticalCenter)
                                      .Build();
  return table;
}

const FieldTable& PlainTextLabel::Fields() const {
  static const FieldTable table = FieldTableBuilder<PlainTextLabel>()
                                      .Field("text", &PlainTextLabel::text)
                                      .Field("fontSize", &PlainTextLabel::fontSize)
                                      .Field("color", &PlainTextLabel::color)
                                      .Field("alignment", &PlainTextLabel::alignment)
                                      .Build();
  return table;
}

}  // namespace strata::engine
