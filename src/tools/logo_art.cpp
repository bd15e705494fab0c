#include "tools/logo_art.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace strata::tools {

namespace {

// A filled ellipse with an edge `feather` pixels soft, blended at `alpha`.
void DrawSoftEllipse(demo::Canvas& canvas, float cx, float cy, float rx, float ry, float feather, demo::Rgb colour,
                     float alpha) {
  int x0 = std::max(0, static_cast<int>(cx - rx - feather)), x1 = std::min(canvas.width - 1, static_cast<int>(cx + rx + feather));
  int y0 = std::max(0, static_cast<int>(cy - ry - feather)), y1 = std::min(canvas.height - 1, static_cast<int>(cy + ry + feather));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
      // Distance from the outline in pixels, roughly: scaled by the smaller radius.
      float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
      float cover = std::clamp(0.5f - d / feather, 0.0f, 1.0f);
      canvas.Blend(x, y, colour.r, colour.g, colour.b, cover * alpha);
    }
}

}  // namespace

demo::Canvas DrawLogo(int size) {
  size = std::max(size, 16);
  demo::Canvas canvas(size, size);
  const float s = static_cast<float>(size) / 512.0f;
  const float c = static_cast<float>(size) / 2;
  demo::DrawSoftRing(canvas, c, c, 222 * s, 9 * s, {0.92f, 0.94f, 1.0f}, 0.75f);
  // Three strata, the lowest first so the upper ones lie over it.
  const demo::Rgb bands[] = {{0.95f, 0.62f, 0.30f}, {0.62f, 0.42f, 0.92f}, {0.25f, 0.78f, 0.80f}};
  const float offsets[] = {64, 0, -64};
  for (int i = 0; i < 3; ++i)
    DrawSoftEllipse(canvas, c, c + offsets[i] * s, 150 * s, 44 * s, 3 * s, bands[i], 0.88f);
  return canvas;
}

base::Status WriteLogo(const std::filesystem::path& file, int size) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return base::Fail(fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message()));
  return demo::WritePng(DrawLogo(size), file);
}

}  // namespace strata::tools
