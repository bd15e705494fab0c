#include "render/shader_catalog.h"

namespace strata::render {

std::optional<ShaderKind> ShaderByName(std::string_view shaderName) {
  if (shaderName == kDefaultShaderName) return ShaderKind::Default;
  if (shaderName == kSpiralShaderName) return ShaderKind::SpiralEffect;
  if (shaderName == kLineShaderName) return ShaderKind::LineGradient;
  return std::nullopt;
}

std::optional<std::string> FindShader(std::string_view resourcePath) {
  // The shaders are compiled into the program; these are the resource paths that name them.
  if (resourcePath == "Shaders/SpiralEffect") return std::string(kSpiralShaderName);
  if (resourcePath == "Shaders/LineGradient") return std::string(kLineShaderName);
  if (resourcePath == "Shaders/Default") return std::string(kDefaultShaderName);
  return std::nullopt;
}

std::string_view ShaderName(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::Default: return kDefaultShaderName;
    case ShaderKind::SpiralEffect: return kSpiralShaderName;
    case ShaderKind::LineGradient: return kLineShaderName;
  }
  return kDefaultShaderName;
}

MaterialProperties DefaultProperties(ShaderKind kind) {
  MaterialProperties props;
  switch (kind) {
    case ShaderKind::Default:
      break;
    case ShaderKind::SpiralEffect:
      // The media layer's own defaults, so a material used before its first layout looks sane.
      props.floats = {{"_SpiralStrength", 1.0f}, {"_SpiralTightness", 3.7f}, {"_TimeScale", 0.5f}};
      break;
    case ShaderKind::LineGradient:
      props.colors = {{"_Color1", Color{1, 1, 1, 1}}, {"_Color2", Color{1, 1, 1, 1}}};
      break;
  }
  return props;
}

}  // namespace strata::render
