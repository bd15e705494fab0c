/*
 * Keeps texture and material records in two hash maps, each keyed by ids from its own counter,
 * which starts at 1. Released ids are not handed out again while that 32-bit counter has not
 * wrapped, so a stale handle finds nothing rather than a newer object.
 */
#include "render/resource_table.h"

namespace strata::render {

TextureId ResourceTable::AddTexture(TextureRecord record) {
  TextureId id{nextTexture_++};
  textures_.emplace(id.value, std::move(record));
  return id;
}

// The pointer survives later additions, since map nodes stay put, but dangles once this texture is
// taken.
TextureRecord* ResourceTable::FindTexture(TextureId id) {
  auto it = textures_.find(id.value);
  return it == textures_.end() ? nullptr : &it->second;
}

const TextureRecord* ResourceTable::FindTexture(TextureId id) const {
  auto it = textures_.find(id.value);
  return it == textures_.end() ? nullptr : &it->second;
}

std::optional<TextureRecord> ResourceTable::TakeTexture(TextureId id) {
  auto it = textures_.find(id.value);
  if (it == textures_.end()) {
    ++ignoredReleases_;
    return std::nullopt;
  }
  TextureRecord record = std::move(it->second);
  textures_.erase(it);
  return record;
}

// `visit` must not add or take textures: that can invalidate the running iterator.
void ResourceTable::ForEachTexture(const std::function<void(TextureRecord&)>& visit) {
  for (auto& [id, record] : textures_) visit(record);
}

MaterialId ResourceTable::AddMaterial(ShaderKind shader) {
  MaterialId id{nextMaterial_++};
  materials_.emplace(id.value, MaterialRecord{shader, DefaultProperties(shader)});
  return id;
}

MaterialRecord* ResourceTable::FindMaterial(MaterialId id) {
  auto it = materials_.find(id.value);
  return it == materials_.end() ? nullptr : &it->second;
}

const MaterialRecord* ResourceTable::FindMaterial(MaterialId id) const {
  auto it = materials_.find(id.value);
  return it == materials_.end() ? nullptr : &it->second;
}

bool ResourceTable::RemoveMaterial(MaterialId id) { return materials_.erase(id.value) > 0; }

}  // namespace strata::render
