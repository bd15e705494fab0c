// Value types the renderers take and give: ids, colours, images and the draw items.
// Shared by the engine-side drawing code and every Renderer backend; plain data, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strata::render {

// Straight (not premultiplied) RGBA, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Id 0 is "none". Ids are never reused within one renderer, so a stale id stays unknown.
struct TextureId {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(TextureId, TextureId) = default;
};

struct MaterialId {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(MaterialId, MaterialId) = default;
};

// Passed to ReadPixels to mean the frame being drawn rather than a texture.
inline constexpr TextureId kFrameBuffer{};

struct TextureSize {
  int width = 0, height = 0;
  friend bool operator==(const TextureSize&, const TextureSize&) = default;
};

// Tightly packed 8-bit straight RGBA, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
  const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A picture as YUV planes, for textures that turn them into colour where they are drawn.
// Three planes (Y, U, V; chroma at any whole subsampling) or two (Y, then interleaved U/V).
// Rows top first; strides in bytes; widths in samples (a U/V pair counts once).
struct YuvPlane {
  const uint8_t* data = nullptr;
  int stride = 0;
  int width = 0, height = 0;
};

struct YuvImage {
  int width = 0, height = 0;
  int planeCount = 3;  // 3: Y, U, V; 2: Y, UV interleaved
  YuvPlane planes[3];
  bool bt709 = false;      // else BT.601
  bool fullRange = false;  // else 16..235 luma, 16..240 chroma
};

// Texture coordinates: (u0, v0) is the top-left of the picture, (u1, v1) its bottom-right.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  friend bool operator==(const UvRect&, const UvRect&) = default;
};

// One screen-space quad. Corners are in pixels of the frame, origin top-left, y down, in the
// order top-left, top-right, bottom-right, bottom-left of the picture, so a rotated or
// scaled rectangle is just four other corners.
struct QuadItem {
  Vec2 corners[4];
  TextureId texture;   // none: a plain quad of `color`
  UvRect uv;
  Color color;         // multiplies the texture; its alpha is the opacity
  MaterialId material; // none: the default textured drawing
  friend bool operator==(const QuadItem&, const QuadItem&) = default;

  // An axis-aligned rectangle at (x, y) of size w x h.
  static QuadItem Rect(float x, float y, float w, float h) {
    QuadItem q;
    q.corners[0] = {x, y};
    q.corners[1] = {x + w, y};
    q.corners[2] = {x + w, y + h};
    q.corners[3] = {x, y + h};
    return q;
  }
};

// The view that lines are seen through. World coordinates, Y up; the camera looks along
// `forward`, +X of the world is to the right for a camera looking along +Z.
struct Camera {
  Vec3 position{0, 0, 0};
  Vec3 forward{0, 0, 1};
  Vec3 up{0, 1, 0};
  float verticalFovDegrees = 60;
  float nearClip = 0.01f;
  friend bool operator==(const Camera&, const Camera&) = default;
};

// A polyline in world units, drawn as a camera-facing ribbon whose width goes from
// `startWidth` at the first point to `endWidth` at the last (world units). The shader sees a
// line coordinate running 0..1 along the line, by length.
struct LineItem {
  std::vector<Vec3> points;
  float startWidth = 0.05f, endWidth = 0.05f;
  MaterialId material;  // none: a plain line of `color`
  Color color;
  friend bool operator==(const LineItem&, const LineItem&) = default;
};

}  // namespace strata::render
