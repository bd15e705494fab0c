/*
 * Implements the part of a renderer that needs no graphics calls: checking YUV layouts, and
 * looking up textures and materials in the shared resource table. Unknown ids are tolerated:
 * queries answer with zero, false or nullopt, and setters return false. UploadYuv and
 * ReleaseTexture do their common work here, then pass to the backend through Upload and
 * FreeTexture.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace strata::render {

std::optional<ChromaShift> ChromaShiftOf(const YuvImage& image) {
  if (image.width <= 0 || image.height <= 0 || (image.planeCount != 2 && image.planeCount != 3)) return std::nullopt;
  const YuvPlane& y = image.planes[0];
  // The luma plane may be larger than the picture, as padded frames are. Since its width is
  // positive by now, the stride test also refuses negative strides.
  if (!y.data || y.width < image.width || y.height < image.height || y.stride < y.width) return std::nullopt;
  ChromaShift shift;
  const YuvPlane& c = image.planes[1];
  auto fits = [](int full, int part, int& out) {
    for (int s = 0; s <= 2; ++s) {
      // Chroma sizes round up: 5 pixels at shift 1 need (5 + 1) >> 1 = 3 samples. The smallest
      // fitting shift wins, so a 1-pixel side gives 0.
      if (((full + (1 << s) - 1) >> s) == part) {
        out = s;
        return true;
      }
    }
    return false;
  };
  if (!fits(image.width, c.width, shift.x) || !fits(image.height, c.height, shift.y)) return std::nullopt;
  // An interleaved pair counts once in the width but takes two bytes, so 960 pairs need a stride
  // of at least 1920.
  const int sampleBytes = image.planeCount == 2 ? 2 : 1;
  // Starting at plane 1 gives that plane its data and stride checks, and holds a third plane to
  // the same size. With two planes, planes[2] is not looked at.
  for (int p = 1; p < image.planeCount; ++p) {
    const YuvPlane& plane = image.planes[p];
    if (!plane.data || plane.width != c.width || plane.height != c.height || plane.stride < plane.width * sampleBytes) {
      return std::nullopt;
    }
  }
  return shift;
}

base::Status Renderer::UploadYuv(TextureId texture, const YuvImage& image) {
  Image rgba;
  // The conversion finishes in a temporary image first, so a refused picture never reaches the
  // texture.
  if (auto status = YuvToRgba(image, rgba); !status) return status;
  return Upload(texture, rgba.rgba.data(), rgba.width, rgba.height);
}

void Renderer::ReleaseTexture(TextureId texture) {
  // The record leaves the table before its storage is freed, so the id is already unknown by then
  // and a second release does nothing.
  auto record = resources_.TakeTexture(texture);
  if (record) FreeTexture(*record);
}

TextureSize Renderer::GetTextureSize(TextureId texture) const {
  const TextureRecord* record = resources_.FindTexture(texture);
  return record ? TextureSize{record->width, record->height} : TextureSize{};
}

uint64_t Renderer::TextureVersion(TextureId texture) const {
  const TextureRecord* record = resources_.FindTexture(texture);
  return record ? record->version : 0;
}

bool Renderer::IsRenderTexture(TextureId texture) const {
  const TextureRecord* record = resources_.FindTexture(texture);
  return record && record->renderTexture;
}

base::Result<MaterialId> Renderer::CreateMaterial(std::string_view shaderName) {
  auto kind = ShaderByName(shaderName);
  if (!kind) return base::Fail("Unknown shader: " + std::string(shaderName));
  return resources_.AddMaterial(*kind);
}

void Renderer::ReleaseMaterial(MaterialId material) { resources_.RemoveMaterial(material); }

std::optional<MaterialProperties> Renderer::GetMaterialProperties(MaterialId material) const {
  const MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return std::nullopt;
  // Hands out a copy; later SetFloat or SetColor calls do not show in it.
  return record->properties;
}

bool Renderer::SetFloat(MaterialId material, std::string_view name, float value) {
  MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return false;
  // The name is not checked against the shader. A string is built only the first time a name is
  // set; later calls overwrite the value in place.
  auto it = record->properties.floats.find(name);
  if (it == record->properties.floats.end()) {
    record->properties.floats.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
  return true;
}

bool Renderer::SetColor(MaterialId material, std::string_view name, Color value) {
  MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return false;
  auto it = record->properties.colors.find(name);
  if (it == record->properties.colors.end()) {
    record->properties.colors.emplace(std::string(name), value);
  } else {
    it->second = value;
  }
  return true;
}

std::optional<float> Renderer::GetFloat(MaterialId material, std::string_view name) const {
  const MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return std::nullopt;
  auto it = record->properties.floats.find(name);
  // A name without a stored value gives nullopt, the same answer as an unknown material.
  if (it == record->properties.floats.end()) return std::nullopt;
  return it->second;
}

std::optional<Color> Renderer::GetColor(MaterialId material, std::string_view name) const {
  const MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return std::nullopt;
  auto it = record->properties.colors.find(name);
  if (it == record->properties.colors.end()) return std::nullopt;
  return it->second;
}

std::optional<ShaderKind> Renderer::MaterialShader(MaterialId material) const {
  const MaterialRecord* record = resources_.FindMaterial(material);
  if (!record) return std::nullopt;
  return record->shader;
}

float QuadArea2(const QuadItem& quad) {
  float area = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2& a = quad.corners[i];
    const Vec2& b = quad.corners[(i + 1) % 4];
    // Sums the cross products of successive corners, which gives twice the signed area. A 2 x 3
    // Rect at the origin yields 0 + 6 + 6 + 0 = 12; a mirrored quad comes out negative, and one
    // collapsed to a line gives zero.
    area += a.x * b.y - b.x * a.y;
  }
  return area;
}

}  // namespace strata::render
