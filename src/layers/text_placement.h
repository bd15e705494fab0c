// Placing a text layer's text objects without overlaps: the rectangle test, the bounded search
// for a free position and the central zone that RandomizedLocationAvoidCenter keeps clear.
// Serves TextLayer and its tests. Pure; coordinates are container units, (0, 0) its centre.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/math.h"

namespace strata::layers::text {

// Left, bottom, width, height.
struct Rect2 {
  float left = 0, bottom = 0, width = 0, height = 0;
  float Right() const { return left + width; }
  float Top() const { return bottom + height; }
  friend bool operator==(const Rect2&, const Rect2&) = default;
};

// Each one's left edge strictly below the other's right edge, and each bottom strictly below
// the other's top: rectangles that only touch do not overlap.
bool Overlaps(const Rect2& a, const Rect2& b);

// A w x h rectangle centred on (x, y).
Rect2 CenteredRect(float x, float y, float w, float h);

// The middle third of a container in each direction: what RandomizedLocationAvoidCenter keeps
// free of text.
Rect2 CentralZone(float containerWidth, float containerHeight);

struct Placement {
  engine::Vec2 position;
  bool recorded = false;  // false: placed untested after every attempt failed
  int failedAttempts = 0;
};

// Draws positions through `draw` until the w x h rectangle around one overlaps nothing in
// `occupied` (nor `blocked`, when given); that rectangle is appended to `occupied`. Each failure
// counts one attempt and draws again; after `maxAttempts` failures the object goes to the last
// drawn position untested and is not recorded. So at most maxAttempts candidates are tested and
// maxAttempts + 1 positions drawn.
Placement PlaceWithoutOverlap(float w, float h, int maxAttempts, std::vector<Rect2>& occupied,
                              const std::optional<Rect2>& blocked,
                              const std::function<engine::Vec2()>& draw);

}  // namespace strata::layers::text
