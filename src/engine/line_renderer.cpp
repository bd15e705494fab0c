#include "engine/line_renderer.h"

#include <algorithm>

namespace strata::engine {

void LineRenderer::SetPositionCount(int count) { positions_.resize(static_cast<size_t>(std::max(0, count))); }

bool LineRenderer::SetPosition(int index, Vec3 position) {
  if (index < 0 || index >= PositionCount()) return false;
  positions_[static_cast<size_t>(index)] = position;
  return true;
}

Vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return {};
  return positions_[static_cast<size_t>(index)];
}

const FieldTable& LineRenderer::Fields() const {
  // The material is a run-time object: never copied nor saved.
  static const FieldTable table = FieldTableBuilder<LineRenderer>()
                                      .Field("startWidth", &LineRenderer::startWidth)
                                      .Field("endWidth", &LineRenderer::endWidth)
                                      .Field("color", &LineRenderer::color)
                                      .Build();
  return table;
}

}  // namespace strata::engine
