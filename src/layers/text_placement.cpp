/*
 * Tests drawn positions one after another against the blocked zone and the rectangles already
 * taken, and gives up after a set number of failures.
 */
#include "layers/text_placement.h"

namespace strata::layers::text {

bool Overlaps(const Rect2& a, const Rect2& b) {
  return a.left < b.Right() && b.left < a.Right() && a.bottom < b.Top() && b.bottom < a.Top();
}

Rect2 CenteredRect(float x, float y, float w, float h) { return {x - w / 2, y - h / 2, w, h}; }

Rect2 CentralZone(float containerWidth, float containerHeight) {
  return CenteredRect(0, 0, containerWidth / 3, containerHeight / 3);
}

Placement PlaceWithoutOverlap(float w, float h, int maxAttempts, std::vector<Rect2>& occupied,
                              const std::optional<Rect2>& blocked,
                              const std::function<engine::Vec2()>& draw) {
  Placement out;
  engine::Vec2 p = draw();
  while (true) {
    Rect2 candidate = CenteredRect(p.x, p.y, w, h);
    bool free = !(blocked && Overlaps(candidate, *blocked));
    for (size_t i = 0; free && i < occupied.size(); ++i) free = !Overlaps(candidate, occupied[i]);
    if (free) {
      // Recorded so that the caller's next text keeps clear of this one.
      occupied.push_back(candidate);
      out.position = p;
      out.recorded = true;
      return out;
    }
    // With maxAttempts = 2, the first two positions are tested and fail, then a third is drawn and
    // returned with recorded still false.
    ++out.failedAttempts;
    p = draw();
    if (out.failedAttempts >= maxAttempts) {
      out.position = p;
      return out;
    }
  }
}

}  // namespace strata::layers::text
