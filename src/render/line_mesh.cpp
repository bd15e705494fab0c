/*
 * Projects a polyline's points to pixels, pushes them sideways by half the line's width at their
 * depth, and joins neighbours with two triangles. BuildLineMesh takes positions, scale and
 * visibility from ProjectPoint, which derives the camera axes afresh on each call. Nothing is kept
 * between calls.
 */
#include "render/line_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace strata::render {
namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(Vec3 a, Vec3 fallback) {
  float len = Length(a);
  return len > 1e-12f ? Vec3{a.x / len, a.y / len, a.z / len} : fallback;
}

struct Basis {
  Vec3 right, up, forward;
};

Basis CameraBasis(const Camera& camera) {
  Basis b;
  b.forward = Normalize(camera.forward, {0, 0, 1});
  // Left-handed with Y up: for a camera looking along +Z, right is +X.
  b.right = Normalize(Cross(camera.up, b.forward), {1, 0, 0});
  // Recomputed because camera.up may lean toward forward. With forward +Z and right +X this gives
  // +Y.
  b.up = Cross(b.forward, b.right);
  return b;
}

}  // namespace

bool ProjectPoint(const Camera& camera, int width, int height, Vec3 point, ProjectedPoint& out) {
  if (width <= 0 || height <= 0) return false;
  Basis b = CameraBasis(camera);
  Vec3 rel = Sub(point, camera.position);
  float z = Dot(rel, b.forward);
  // Written as a negated test so that a NaN depth is refused too; `out` is then left untouched.
  if (!(z > camera.nearClip)) return false;
  float fov = camera.verticalFovDegrees * std::numbers::pi_v<float> / 180.0f;
  // With height 1080 and a 60 degree view this is 540 / tan(30°), about 935 pixels; at depth 10 a
  // unit spans about 93.5.
  float focal = (height * 0.5f) / std::tan(fov * 0.5f);  // pixels per unit at depth 1
  out.depth = z;
  out.pixelsPerUnit = focal / z;
  out.x = width * 0.5f + Dot(rel, b.right) * out.pixelsPerUnit;
  out.y = height * 0.5f - Dot(rel, b.up) * out.pixelsPerUnit;
  return true;
}

std::vector<LineVertex> BuildLineMesh(const LineItem& line, const Camera& camera, int width, int height) {
  std::vector<LineVertex> out;
  const size_t n = line.points.size();
  if (n < 2) return out;

  // Line coordinate by length along the line; by index when every point coincides.
  std::vector<float> coord(n, 0);
  float total = 0;
  for (size_t i = 1; i < n; ++i) {
    total += Length(Sub(line.points[i], line.points[i - 1]));
    coord[i] = total;
  }
  // Points at distances 0, 1 and 4 get 0, 0.25 and 1. The early return for n < 2 keeps n - 1 from
  // being zero.
  for (size_t i = 0; i < n; ++i) {
    coord[i] = total > 1e-12f ? coord[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
  }

  std::vector<ProjectedPoint> proj(n);
  std::vector<char> visible(n, 0);
  for (size_t i = 0; i < n; ++i) visible[i] = ProjectPoint(camera, width, height, line.points[i], proj[i]);

  // Screen-space offset of each point: perpendicular to the mean direction of its visible
  // neighbours' segments, half the interpolated width long.
  std::vector<float> ox(n, 0), oy(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!visible[i]) continue;
    float dx = 0, dy = 0;
    auto addSegment = [&](size_t a, size_t b) {
      float sx = proj[b].x - proj[a].x, sy = proj[b].y - proj[a].y;
      float len = std::sqrt(sx * sx + sy * sy);
      // A segment this short on screen has no usable direction, and dividing by its length could
      // blow up.
      if (len > 1e-6f) {
        dx += sx / len;
        dy += sy / len;
      }
    };
    if (i > 0 && visible[i - 1]) addSegment(i - 1, i);
    if (i + 1 < n && visible[i + 1]) addSegment(i, i + 1);
    float len = std::sqrt(dx * dx + dy * dy);
    // The sum vanishes when no neighbour is visible or the line folds straight back on itself. A
    // horizontal direction stands in, so the offset is vertical.
    if (len < 1e-6f) {
      dx = 1;
      dy = 0;
    } else {
      dx /= len;
      dy /= len;
    }
    float w = line.startWidth + (line.endWidth - line.startWidth) * coord[i];
    float half = 0.5f * std::max(w, 0.0f) * proj[i].pixelsPerUnit;
    // The direction turned a quarter: a line running right, (1, 0), gets the offset (0, half),
    // which is down the screen.
    ox[i] = -dy * half;
    oy[i] = dx * half;
  }

  out.reserve((n - 1) * 6);
  for (size_t i = 0; i + 1 < n; ++i) {
    // A hidden point has no projected position, so a segment touching it cannot be drawn.
    if (!visible[i] || !visible[i + 1]) continue;
    LineVertex a0{proj[i].x + ox[i], proj[i].y + oy[i], coord[i]};
    LineVertex a1{proj[i].x - ox[i], proj[i].y - oy[i], coord[i]};
    LineVertex b0{proj[i + 1].x + ox[i + 1], proj[i + 1].y + oy[i + 1], coord[i + 1]};
    LineVertex b1{proj[i + 1].x - ox[i + 1], proj[i + 1].y - oy[i + 1], coord[i + 1]};
    // Both triangles share the edge a1-b0. The next segment starts from the same offset corners,
    // so the ribbon has no gap at a joint.
    out.insert(out.end(), {a0, a1, b0, b0, a1, b1});
  }
  return out;
}

}  // namespace strata::render
