/*
 * Pins down how world points land on a pixel frame and how a line becomes triangles there.
 * ProjectPoint is tested first, because BuildLineMesh's expected positions use the same scale of
 * 50 pixels per unit at depth 1. The frame is 200 x 100 except in the zero-width case, so its
 * centre is (100, 50).
 */
#include "render/line_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace strata::render {
namespace {

// 90 degrees of vertical view on a 200 x 100 frame: 50 pixels per unit at depth 1.
Camera WideCamera() {
  Camera camera;
  camera.verticalFovDegrees = 90;
  return camera;
}

TEST(LineMeshTest, ProjectionPutsRightRightAndUpUp) {
  struct Case {
    Vec3 point;
    bool visible;
    float x, y;
  } cases[] = {
      {{0, 0, 1}, true, 100, 50},    // straight ahead: frame centre
      {{1, 0, 1}, true, 150, 50},    // +X: right
      {{0, 1, 1}, true, 100, 0},     // +Y: up, so a smaller y
      {{1, 0, 2}, true, 125, 50},    // twice as far: half the offset
      {{0, 0, -1}, false, 0, 0},     // behind
      {{0, 0, 0.001f}, false, 0, 0},  // nearer than the near clip
  };
  for (const auto& c : cases) {
    ProjectedPoint p;
    ASSERT_EQ(ProjectPoint(WideCamera(), 200, 100, c.point, p), c.visible) << c.point.x << "," << c.point.z;
    // A hidden point has no meaningful screen position, so its x and y are not compared.
    if (!c.visible) continue;
    EXPECT_NEAR(p.x, c.x, 1e-3) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_NEAR(p.y, c.y, 1e-3) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST(LineMeshTest, CameraLookingElsewhereSeesTheWorldTurned) {
  Camera camera = WideCamera();
  camera.position = {5, 0, 0};
  camera.forward = {1, 0, 0};  // looking along +X: +Z is now on the left
  ProjectedPoint p;
  // The point is 1 ahead and 1 to the left of the camera, so x = 100 - 50 = 50.
  ASSERT_TRUE(ProjectPoint(camera, 200, 100, {6, 0, 1}, p));
  EXPECT_NEAR(p.x, 50, 1e-3);
}

TEST(LineMeshTest, WidthGrowsFromStartToEndAcrossTheScreen) {
  LineItem line;
  line.points = {{-1, 0, 1}, {1, 0, 1}};
  line.startWidth = 0.2f;  // 10 px at depth 1
  line.endWidth = 0.4f;    // 20 px
  auto mesh = BuildLineMesh(line, WideCamera(), 200, 100);
  // One segment is a quad of two triangles, six vertices without sharing.
  ASSERT_EQ(mesh.size(), 6u);
  float startTop = 1e9, startBottom = -1e9, endTop = 1e9, endBottom = -1e9;
  for (const auto& v : mesh) {
    // coord tells the two ends apart: 0 at the start, 1 at the end. Vertex order within the quad
    // is left open, so the edges are found by min and max.
    if (v.coord == 0) {
      EXPECT_NEAR(v.x, 50, 1e-3);
      startTop = std::min(startTop, v.y);
      startBottom = std::max(startBottom, v.y);
    } else {
      EXPECT_EQ(v.coord, 1);
      EXPECT_NEAR(v.x, 150, 1e-3);
      endTop = std::min(endTop, v.y);
      endBottom = std::max(endBottom, v.y);
    }
  }
  EXPECT_NEAR(startBottom - startTop, 10, 1e-3);
  EXPECT_NEAR(endBottom - endTop, 20, 1e-3);
}

TEST(LineMeshTest, CoordinateRunsByLengthAndSkipsHiddenSegments) {
  LineItem line;
  line.points = {{0, 0, 2}, {1, 0, 2}, {4, 0, 2}};
  auto mesh = BuildLineMesh(line, WideCamera(), 200, 100);
  ASSERT_EQ(mesh.size(), 12u);
  // The segments are 1 and 3 units long, so the second starts at 1 / 4. Vertex 6 is the first one
  // after the first segment's six.
  EXPECT_NEAR(mesh[6].coord, 0.25f, 1e-6) << "the second segment starts a quarter of the way along";

  line.points = {{0, 0, 2}, {0, 0, -2}, {1, 0, 2}, {2, 0, 2}};
  // The point behind the camera takes both segments that touch it with it, leaving one segment of
  // six vertices.
  mesh = BuildLineMesh(line, WideCamera(), 200, 100);
  EXPECT_EQ(mesh.size(), 6u) << "only the last segment is wholly in front of the camera";

  line.points = {{0, 0, 2}};
  // A single point makes no segment.
  EXPECT_TRUE(BuildLineMesh(line, WideCamera(), 200, 100).empty());
  line.points = {{0, 0, 2}, {0, 0, 2}};
  EXPECT_EQ(BuildLineMesh(line, WideCamera(), 0, 100).size(), 0u) << "no frame, nothing";
}

}  // namespace
}  // namespace strata::render
