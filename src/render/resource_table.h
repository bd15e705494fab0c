// Bookkeeping of textures and materials that both Renderer backends share: ids, sizes,
// release counting and material properties. Main thread only, like the renderers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "render/render_types.h"
#include "render/shader_catalog.h"

namespace strata::render {

// Largest side we accept for any texture: caps what outside pictures can make us allocate.
inline constexpr int kMaxTextureSide = 16384;

inline bool ValidTextureSize(int width, int height) {
  return width >= 0 && height >= 0 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

// A YUV picture uploaded as planes and not yet turned into the texture's RGBA.
struct YuvState {
  bool pending = false;
  bool interleaved = false, bt709 = false, fullRange = false;
  float chromaScaleX = 1, chromaScaleY = 1;  // luma texture coordinates to chroma ones
};

struct TextureRecord {
  int width = 0, height = 0;
  bool renderTexture = false;
  // Every pixel has full alpha (known from the last upload): drawn at full opacity it hides
  // what lies under it.
  bool opaque = false;
  // Goes up with every upload, so a drawn frame can tell the picture it showed has changed.
  uint64_t version = 0;
  // GL backend objects (0 when not made yet); the null backend leaves them at 0.
  uint32_t glTexture = 0;
  uint32_t glFramebuffer = 0;
  // YUV uploads: the plane textures the picture is converted from (GL backend only).
  uint32_t glPlanes[3] = {0, 0, 0};
  int planeWidth[3] = {0, 0, 0}, planeHeight[3] = {0, 0, 0}, planeChannels[3] = {0, 0, 0};
  YuvState yuv;
  bool rgbaStale = false;  // the GL texture's storage does not have width x height yet
  // Pixels of frames this picture covered since its upload (GL backend): tells whether the
  // next video picture is drawn large.
  double drawnArea = 0;
  // The null backend keeps the pixels so ReadPixels and copies work headlessly.
  std::vector<uint8_t> pixels;
};

struct MaterialRecord {
  ShaderKind shader = ShaderKind::Default;
  MaterialProperties properties;
};

class ResourceTable {
 public:
  TextureId AddTexture(TextureRecord record);
  TextureRecord* FindTexture(TextureId id);
  const TextureRecord* FindTexture(TextureId id) const;
  // Removes the texture and hands its record back for the backend to free. An unknown or
  // already released id yields none and is counted.
  std::optional<TextureRecord> TakeTexture(TextureId id);
  void ForEachTexture(const std::function<void(TextureRecord&)>& visit);

  int LiveTextureCount() const { return static_cast<int>(textures_.size()); }
  int IgnoredReleaseCount() const { return ignoredReleases_; }

  MaterialId AddMaterial(ShaderKind shader);
  MaterialRecord* FindMaterial(MaterialId id);
  const MaterialRecord* FindMaterial(MaterialId id) const;
  bool RemoveMaterial(MaterialId id);
  int LiveMaterialCount() const { return static_cast<int>(materials_.size()); }

 private:
  std::unordered_map<uint32_t, TextureRecord> textures_;
  std::unordered_map<uint32_t, MaterialRecord> materials_;
  uint32_t nextTexture_ = 1;
  uint32_t nextMaterial_ = 1;
  int ignoredReleases_ = 0;
};

}  // namespace strata::render
