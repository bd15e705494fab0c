// Turns a 3D polyline into screen-space triangles of a camera-facing ribbon. Pure CPU code
// shared by the GL backend and the tests; main thread, no allocation beyond the output.
#pragma once

#include <vector>

#include "render/render_types.h"

namespace strata::render {

// One vertex of the ribbon: pixels (origin top-left, y down) and the line coordinate 0..1.
struct LineVertex {
  float x = 0, y = 0;
  float coord = 0;
};

// Where a world point lands on a frame of width x height; none when it is at or behind the
// camera's near clip distance.
struct ProjectedPoint {
  float x = 0, y = 0;
  float depth = 0;        // distance along the camera's forward direction
  float pixelsPerUnit = 0; // how many pixels one world unit spans at that depth
};
bool ProjectPoint(const Camera& camera, int width, int height, Vec3 point, ProjectedPoint& out);

// Triangles (three vertices each) of the line's ribbon. The width at each point is
// interpolated between start and end width by the line coordinate; segments with an end
// behind the camera are left out.
std::vector<LineVertex> BuildLineMesh(const LineItem& line, const Camera& camera, int width, int height);

}  // namespace strata::render
