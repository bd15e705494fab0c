// A TextMeasurer over render::TextRasterizer, for the program's scene assembly to provide to the
// scene (the text layer itself only sees the TextMeasurer interface, so it runs headless).
// Measures by rasterising, so sizes match what the label cache draws; keeps a bounded cache
// because every refresh measures each shown line again.
// Main thread only; the rasteriser must outlive it.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "layers/text_backends.h"
#include "render/text_rasterizer.h"

namespace strata::layers {

class RasterizerTextMeasurer final : public TextMeasurer {
 public:
  explicit RasterizerTextMeasurer(render::TextRasterizer& rasterizer) : rasterizer_(rasterizer) {}

  engine::Vec2 Measure(std::string_view utf8, float fontSize, float outlineWidth) override {
    if (utf8.empty() || !(fontSize > 0)) return {};
    render::TextStyle style;
    style.fontSize = std::clamp(static_cast<int>(std::lround(fontSize)), 1, render::kMaxFontSize);
    style.outlineWidth = std::isfinite(outlineWidth) ? std::clamp(outlineWidth, 0.0f, 64.0f) : 0.0f;
    Key key{std::string(utf8.substr(0, render::kMaxTextBytes)), style.fontSize, style.outlineWidth};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (cache_.size() >= kMaxCached) cache_.clear();
    engine::Vec2 size{};
    if (auto image = rasterizer_.Rasterize(key.text, style); image.ok())
      size = {static_cast<float>(image->width), static_cast<float>(image->height)};
    cache_.emplace(std::move(key), size);
    return size;
  }

 private:
  struct Key {
    std::string text;
    int fontSize;
    float outline;
    bool operator<(const Key& o) const {
      return std::tie(text, fontSize, outline) < std::tie(o.text, o.fontSize, o.outline);
    }
  };
  static constexpr size_t kMaxCached = 1024;
  render::TextRasterizer& rasterizer_;
  std::map<Key, engine::Vec2> cache_;
};

}  // namespace strata::layers
