// One texture per text label, re-rasterised only when the label's text or style changes.
// Serves the text layers' drawing: they ask for a label's texture every frame at no cost.
// Main thread only. Owns the textures it makes (released on Release, Clear and destruction);
// the renderer and the rasteriser must outlive the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "render/renderer.h"
#include "render/text_rasterizer.h"

namespace strata::render {

class LabelCache {
 public:
  struct Label {
    TextureId texture;  // none for empty text
    int width = 0, height = 0;  // pixels of the rasterised text
  };

  LabelCache(Renderer& renderer, TextRasterizer& rasterizer) : renderer_(renderer), rasterizer_(rasterizer) {}
  ~LabelCache();
  LabelCache(const LabelCache&) = delete;
  LabelCache& operator=(const LabelCache&) = delete;

  // The label `key` showing `text` in `style`. Rasterises and uploads only when the text,
  // size, fill colour, outline colour, outline width or alignment differ from the last call
  // for this key. On failure the key's earlier texture is kept and the error returned.
  base::Result<Label> Get(uint64_t key, std::string_view text, const TextStyle& style);
  void Release(uint64_t key);
  void Clear();

  // Rasterisations done since the cache was made; tests and the benchmark watch it.
  int RasterizeCount() const { return rasterizeCount_; }
  int Size() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    std::string text;
    TextStyle style;
    Label label;
  };

  Renderer& renderer_;
  TextRasterizer& rasterizer_;
  std::unordered_map<uint64_t, Entry> entries_;
  int rasterizeCount_ = 0;
};

}  // namespace strata::render
