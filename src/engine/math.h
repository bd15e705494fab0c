// Small value types shared by scene data: 2D/3D vectors and RGBA colours (components 0..1).
#pragma once

#include <cstdint>
#include <string>

namespace strata::engine {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
  static Color White(float alpha = 1) { return {1, 1, 1, alpha}; }
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  // Eight upper-case hexadecimal digits RRGGBBAA without "#".
  std::string ToHex() const;
  // Accepts RRGGBB or RRGGBBAA with an optional leading "#"; false on anything else.
  static bool FromHex(const std::string& text, Color& out);
  // Hue, saturation and value, each 0..1 (a hue of 1 is red again), to RGB.
  static Color FromHsv(float h, float s, float v, float alpha = 1);
};

}  // namespace strata::engine
