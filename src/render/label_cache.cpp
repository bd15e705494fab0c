/*
 * Answers a label request from the stored entry when key, text and style match. Otherwise Get
 * rasterises, uploads into the key's texture, and rewrites the entry last, so a failure leaves the
 * entry as it was. Release and Clear hand textures back to the renderer before forgetting them.
 */
#include "render/label_cache.h"

namespace strata::render {

LabelCache::~LabelCache() { Clear(); }

base::Result<LabelCache::Label> LabelCache::Get(uint64_t key, std::string_view text, const TextStyle& style) {
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.text == text && it->second.style == style) return it->second.label;

  // Counted before the attempt, so failures count too. A failed text is not remembered, and the
  // same request rasterises again next time.
  ++rasterizeCount_;
  auto image = rasterizer_.Rasterize(text, style);
  if (!image) return base::Fail(image.error());

  Label label;
  // Reusing the key's texture keeps its id the same when the text changes.
  if (it != entries_.end()) label.texture = it->second.label.texture;
  if (!image->Empty()) {
    if (!label.texture) label.texture = renderer_.CreateTexture(0, 0);
    if (!label.texture) return base::Fail("Cannot create a label texture");
    auto uploaded = renderer_.Upload(label.texture, image->rgba.data(), image->width, image->height);
    if (!uploaded) return base::Fail(uploaded.error());
    label.width = image->width;
    label.height = image->height;
  } else if (label.texture) {
    // Empty text shows nothing; the texture goes until the label has text again.
    renderer_.ReleaseTexture(label.texture);
    label.texture = {};
  }
  Entry& entry = entries_[key];
  entry.text = std::string(text);
  entry.style = style;
  entry.label = label;
  return label;
}

void LabelCache::Release(uint64_t key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (it->second.label.texture) renderer_.ReleaseTexture(it->second.label.texture);
  entries_.erase(it);
}

void LabelCache::Clear() {
  for (auto& [key, entry] : entries_) {
    if (entry.label.texture) renderer_.ReleaseTexture(entry.label.texture);
  }
  entries_.clear();
}

}  // namespace strata::render
