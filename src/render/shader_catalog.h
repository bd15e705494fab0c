// The named shaders every renderer offers, how resource paths map onto them, and the
// property values a new material starts with. Pure data; serves both backends and callers
// that look a shader up before making a material.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "render/render_types.h"

namespace strata::render {

enum class ShaderKind {
  Default,        // "UI/Default": texture x colour
  SpiralEffect,   // "Custom/SpiralEffect": swirl of the picture around its centre
  LineGradient,   // "Custom/LineGradient": _Color1 at the start of a line, _Color2 at its end
};

inline constexpr std::string_view kDefaultShaderName = "UI/Default";
inline constexpr std::string_view kSpiralShaderName = "Custom/SpiralEffect";
inline constexpr std::string_view kLineShaderName = "Custom/LineGradient";

// Shader by its name; none for an unknown name.
std::optional<ShaderKind> ShaderByName(std::string_view shaderName);

// The shader name a loadable resource path stands for ("Shaders/SpiralEffect" gives
// "Custom/SpiralEffect"); none when no such resource exists.
std::optional<std::string> FindShader(std::string_view resourcePath);

std::string_view ShaderName(ShaderKind kind);

// Named properties of one material. Values not set by the caller keep the shader's defaults,
// so one material never inherits another's values.
struct MaterialProperties {
  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, Color, std::less<>> colors;
  friend bool operator==(const MaterialProperties&, const MaterialProperties&) = default;
};

MaterialProperties DefaultProperties(ShaderKind kind);

}  // namespace strata::render
