#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace strata::engine {

namespace {
int ToByte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string Color::ToHex() const {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", ToByte(r), ToByte(g), ToByte(b), ToByte(a));
  return buf;
}

bool Color::FromHex(const std::string& text, Color& out) {
  std::string s = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (s.size() != 6 && s.size() != 8) return false;
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < s.size() / 2; ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

Color Color::FromHsv(float h, float s, float v, float alpha) {
  h = std::clamp(h, 0.0f, 1.0f);
  s = std::clamp(s, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  // Six sectors of the colour wheel; a hue of exactly 1 falls into the first again.
  float sector = h * 6.0f;
  int i = static_cast<int>(std::floor(sector)) % 6;
  float f = sector - std::floor(sector);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
  }
}

}  // namespace strata::engine
