/*
 * Turns a scene into a list of renderer calls in two phases. Prepare walks the roots, first for
 * lines and then for canvases, and Submit appends each quad or line to planned_ with the texture
 * version and material values it depends on. DrawPrepared replays that list and swaps it into
 * drawn_, the plan that later ones are compared with. Each DrawPrepared needs its own Prepare
 * before it, since the swap leaves the older plan in planned_. The walk sets pixelHeight_ once and
 * scale_ per canvas, and the conversions to pixels rely on both.
 */
#include "app/scene_drawer.h"

#include <cmath>

#include "base/log.h"
#include "engine/camera.h"
#include "engine/line_renderer.h"

namespace strata::app {

namespace {

render::Color ToRender(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

render::TextAlign ToRender(engine::TextAlignment a) {
  switch (a) {
    case engine::TextAlignment::Left: return render::TextAlign::Left;
    case engine::TextAlignment::Right: return render::TextAlign::Right;
    default: return render::TextAlign::Center;
  }
}

}  // namespace

// With scale_ 0.5 and a height of 720, canvas point (100, 40) becomes pixel (50, 700).
render::Vec2 SceneDrawer::ToPixels(float x, float y) const {
  // Canvas units have y up from the bottom edge; pixels have y down from the top edge.
  return {x * scale_, pixelHeight_ - y * scale_};
}

// Draws even when the plan matches the last one; to skip such frames, call Prepare, test
// PreparedLooksDrawn and then call DrawPrepared.
void SceneDrawer::Draw(engine::Scene& scene, int pixelWidth, int pixelHeight) {
  Prepare(scene, pixelWidth, pixelHeight);
  DrawPrepared();
}

void SceneDrawer::DrawPrepared() {
  const FramePlan& plan = planned_;
  if (plan.camera) renderer_.SetCamera(*plan.camera);
  renderer_.SetTime(plan.time);
  renderer_.BeginFrame(plan.width, plan.height, plan.background);
  for (const auto& item : plan.items) {
    if (auto* quad = std::get_if<render::QuadItem>(&item.draw))
      renderer_.DrawQuad(*quad);
    else
      renderer_.DrawLine(std::get<render::LineItem>(item.draw));
  }
  renderer_.EndFrame();
  std::swap(drawn_, planned_);
  drawnValid_ = true;
}

void SceneDrawer::NoteMaterial(render::MaterialId material, FramePlan::Item& item) {
  auto shader = material ? renderer_.MaterialShader(material) : std::nullopt;
  if (!shader) return;
  // The values go into the plan, so a changed material property makes the frame differ even though
  // the material id is the same.
  item.material = renderer_.GetMaterialProperties(material);
  // The swirl turns with the frame time unless its time scale is zero.
  if (*shader == render::ShaderKind::SpiralEffect && renderer_.GetFloat(material, "_TimeScale").value_or(0) != 0)
    planned_.animated = true;
}

void SceneDrawer::Submit(const render::QuadItem& quad) {
  // The version reveals new contents under an unchanged texture id.
  FramePlan::Item item{quad, renderer_.TextureVersion(quad.texture), std::nullopt};
  NoteMaterial(quad.material, item);
  planned_.items.push_back(std::move(item));
}

void SceneDrawer::Submit(render::LineItem line) {
  const render::MaterialId material = line.material;
  FramePlan::Item item{std::move(line), 0, std::nullopt};
  NoteMaterial(material, item);
  planned_.items.push_back(std::move(item));
}

void SceneDrawer::Prepare(engine::Scene& scene, int pixelWidth, int pixelHeight) {
  engine::Color bg{0, 0, 0, 1};
  planned_.items.clear();
  planned_.camera.reset();
  planned_.animated = false;
  if (auto* cam = engine::Camera::Main(scene)) {
    bg = cam->backgroundColor;
    render::Camera view;
    view.position = {cam->position.x, cam->position.y, cam->position.z};
    view.forward = {cam->forward.x, cam->forward.y, cam->forward.z};
    view.verticalFovDegrees = cam->fieldOfView;
    planned_.camera = view;
  }
  // Kept for the renderer only: LooksLike ignores the time, and the animated flag says when it
  // matters.
  planned_.time = scene.FrameTimeSeconds();
  planned_.width = pixelWidth;
  planned_.height = pixelHeight;
  planned_.background = ToRender(bg);
  pixelHeight_ = static_cast<float>(pixelHeight);
  drawnLabels_.clear();
  // The world lies behind every canvas, as the canvases overlay the camera's view.
  for (auto& root : scene.Roots())
    if (!root->GetComponent<engine::Canvas>()) DrawLines(*root);
  for (auto& root : scene.Roots()) {
    if (!root->ActiveSelf() || root->BeingDestroyed()) continue;
    auto* canvas = root->GetComponent<engine::Canvas>();
    if (!canvas) continue;
    // Must be set before the children are drawn, as ToPixels and DrawLabel convert with it. A
    // factor of 0.5 in a 960 x 540 window gives a canvas of 1920 x 1080 units.
    scale_ = canvas->ScaleFactor(pixelWidth, pixelHeight);
    canvas->rect = {0, 0, static_cast<float>(pixelWidth) / scale_, static_cast<float>(pixelHeight) / scale_};
    for (auto& child : root->Children()) DrawObject(*child, canvas->rect);
  }
  // Labels that were not drawn this frame give their textures back.
  if (labels_)
    for (auto key : lastLabels_)
      if (!drawnLabels_.contains(key)) labels_->Release(key);
  // This frame's keys become the base of the next comparison; the old set, now in drawnLabels_, is
  // cleared by the next Prepare.
  lastLabels_.swap(drawnLabels_);
}

void SceneDrawer::DrawLines(engine::GameObject& obj) {
  if (!obj.ActiveSelf() || obj.BeingDestroyed()) return;
  for (auto& c : obj.Components()) {
    auto* line = dynamic_cast<engine::LineRenderer*>(c.get());
    if (!line || !line->Enabled() || line->PositionCount() < 2) continue;
    render::LineItem item;
    item.points.reserve(line->Positions().size());
    for (auto& p : line->Positions()) item.points.push_back({p.x, p.y, p.z});
    item.startWidth = line->startWidth;
    item.endWidth = line->endWidth;
    item.material = render::MaterialId{line->material};
    item.color = ToRender(line->color);
    Submit(std::move(item));
  }
  for (auto& child : obj.Children()) DrawLines(*child);
}

// An object's components are drawn before its children, so a child covers its parent. Children get
// the rectangle as resolved here, without the scale and rotation that DrawImage and DrawLabel
// apply to their own output.
void SceneDrawer::DrawObject(engine::GameObject& obj, const engine::Rect& parentRect) {
  if (!obj.ActiveSelf() || obj.BeingDestroyed()) return;
  auto* rt = obj.GetComponent<engine::RectTransform>();
  engine::Rect rect = rt ? rt->Resolve(parentRect) : parentRect;
  for (auto& c : obj.Components()) {
    if (!c->Enabled()) continue;
    if (auto* image = dynamic_cast<engine::RawImage*>(c.get())) DrawImage(*image, rect, rt);
    if (auto* label = dynamic_cast<engine::TextLabel*>(c.get()))
      DrawLabel(label,
                {label->text, label->fontSize, label->color, label->outlineColor, label->OutlineCanvasUnits(),
                 label->alignment, label->verticalCenter},
                rect, rt);
    if (auto* plain = dynamic_cast<engine::PlainTextLabel*>(c.get()))
      DrawLabel(plain,
                {plain->text, static_cast<float>(plain->fontSize), plain->color, engine::Color{0, 0, 0, 0}, 0,
                 plain->alignment, true},
                rect, rt);
  }
  for (auto& child : obj.Children()) DrawObject(*child, rect);
}

void SceneDrawer::DrawImage(const engine::RawImage& image, const engine::Rect& rect, const engine::RectTransform* rt) {
  if (image.color.a <= 0) return;
  // Scale and rotation about the pivot.
  engine::Vec2 pivot{0.5f, 0.5f};
  float sx = 1, sy = 1, angle = 0;
  if (rt) {
    pivot = rt->pivot;
    sx = rt->localScale.x;
    sy = rt->localScale.y;
    angle = rt->rotationDegrees * 3.14159265f / 180.0f;
  }
  float px = rect.x + rect.width * pivot.x, py = rect.y + rect.height * pivot.y;
  float cs = std::cos(angle), sn = std::sin(angle);
  // Take a 100 x 50 rectangle at the origin, pivot in the middle, scale 2, no rotation: its
  // top-left (0, 50) is (-50, 25) from the pivot, (-100, 50) once scaled, and lands at (-50, 75).
  // Positive angles turn counter-clockwise, as y is still up here.
  auto corner = [&](float x, float y) {
    float dx = (x - px) * sx, dy = (y - py) * sy;
    return ToPixels(px + dx * cs - dy * sn, py + dx * sn + dy * cs);
  };
  render::QuadItem q;
  q.corners[0] = corner(rect.x, rect.y + rect.height);               // top-left
  q.corners[1] = corner(rect.x + rect.width, rect.y + rect.height);  // top-right
  q.corners[2] = corner(rect.x + rect.width, rect.y);                // bottom-right
  q.corners[3] = corner(rect.x, rect.y);                             // bottom-left
  q.texture = render::TextureId{image.texture};
  q.material = render::MaterialId{image.material};
  q.color = ToRender(image.color);
  Submit(q);
}

void SceneDrawer::DrawLabel(const void* owner, const LabelLook& look, const engine::Rect& rect,
                            const engine::RectTransform* rt) {
  // Returning before the key is recorded lets Prepare release the texture of a label that became
  // empty or fully transparent.
  if (!labels_ || look.text.empty() || look.color.a <= 0) return;
  auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner));
  render::TextStyle style;
  // Text is rasterised at its size in pixels, at least 1: a font size of 24 at scale 0.5 gives 12.
  style.fontSize = std::max(1, static_cast<int>(std::lround(look.fontSize * scale_)));
  // Opacity is applied when drawing, so a fading label is not rasterised again every frame.
  style.fill = ToRender(look.color.WithAlpha(1));
  style.outline = ToRender(look.outlineColor);
  style.outlineWidth = look.outlineWidth * scale_;
  style.align = ToRender(look.alignment);
  auto got = labels_->Get(key, look.text, style);
  // Recorded even when Get yields no texture, so Prepare does not release the key.
  drawnLabels_.insert(key);
  if (!got || !got->texture) return;
  float w = static_cast<float>(got->width) / scale_, h = static_cast<float>(got->height) / scale_;
  float x = rect.x;
  // In a rectangle at x 10 and 200 wide, a text 50 wide starts at 85 when centred and at 160 when
  // right-aligned.
  if (look.alignment == engine::TextAlignment::Center) x = rect.x + (rect.width - w) / 2;
  if (look.alignment == engine::TextAlignment::Right) x = rect.x + rect.width - w;
  float y = look.verticalCenter ? rect.y + (rect.height - h) / 2 : rect.y + rect.height - h;
  // The object's scale grows or shrinks the text about the rectangle's pivot.
  float sx = rt ? rt->localScale.x : 1, sy = rt ? rt->localScale.y : 1;
  // Inside this branch rt is not null, since without it both factors are 1.
  if (sx != 1 || sy != 1) {
    float px = rect.x + rect.width * rt->pivot.x, py = rect.y + rect.height * rt->pivot.y;
    x = px + (x - px) * sx;
    y = py + (y - py) * sy;
    w *= sx;
    h *= sy;
  }
  // Text with a zero or negative scale ends here too.
  if (w <= 0 || h <= 0) return;
  auto tl = ToPixels(x, y + h);
  // Starting on a whole pixel keeps unscaled text sharp, its texels falling on screen pixels.
  render::QuadItem q = render::QuadItem::Rect(std::round(tl.x), std::round(tl.y), w * scale_, h * scale_);
  q.texture = got->texture;
  // Fill and outline colours are already in the texture, so white leaves them unchanged and only
  // the opacity is applied.
  q.color = {1, 1, 1, look.color.a};
  Submit(q);
}

}  // namespace strata::app
