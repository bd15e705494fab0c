// The editor's colours cross between the scene (engine::Color) and the widgets (ui::Rgba), which
// hold the same four channels; ui/ knows nothing of the engine.
#pragma once

#include "engine/math.h"
#include "ui/widgets.h"

namespace strata::editor {

inline ui::Rgba ToRgba(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
inline engine::Color ToColor(const ui::Rgba& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace strata::editor
