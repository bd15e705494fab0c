/*
 * Fades the camera from a start colour to an end colour, then moves both one entry along the list
 * and wraps at its end. Start must find a camera and at least one colour before Update does
 * anything. The end colour is a copy, so edits to the list show only when a later fade picks them
 * up.
 */
#include "editor/background_changer.h"

#include <algorithm>
#include <fmt/format.h>

#include "base/log.h"

namespace strata::editor {

namespace {

// Per channel: from 0.2 to 0.6 at t = 0.25 gives 0.3.
engine::Color Lerp(const engine::Color& a, const engine::Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

bool BackgroundChanger::SetColor(int slot, const engine::Color& color) {
  if (!HasSlot(slot)) {
    base::LogWarning(fmt::format("Background colour slot {} does not exist ({} colours)", slot, colors.size()));
    return false;
  }
  colors[static_cast<size_t>(slot)] = color;
  return true;
}

engine::Color BackgroundChanger::GetColor(int slot) const {
  if (!HasSlot(slot)) {
    base::LogWarning(fmt::format("Background colour slot {} does not exist ({} colours)", slot, colors.size()));
    return {0, 0, 0, 1};
  }
  return colors[static_cast<size_t>(slot)];
}

void BackgroundChanger::Start() {
  mainCamera_ = engine::Camera::Main(GetScene());
  if (!mainCamera_) {
    base::LogError("Main camera not found.");
    return;
  }
  if (colors.empty()) {
    base::LogError("No colors specified.");
    return;
  }
  // Needs the check for an empty list above: clamp is undefined when the upper bound is below the
  // lower.
  currentColorIndex_ = std::clamp<std::int32_t>(currentColorIndex_, 0, static_cast<std::int32_t>(colors.size()) - 1);
  // The first fade starts from whatever colour the camera already has.
  startColor_ = mainCamera_->backgroundColor;
  endColor_ = colors[static_cast<size_t>(currentColorIndex_)];
  ready_ = true;
}

void BackgroundChanger::Update() {
  // Colours removed from the list after start leave nothing to fade to.
  if (!ready_ || colors.empty()) return;
  engine::Camera* camera = mainCamera_.get();
  if (!camera) return;
  const engine::Nanos duration = engine::Seconds(transitionDuration);
  elapsed_ += GetScene().DeltaNanos();
  // A duration of zero or less ends a fade on each frame, which also keeps the division below from
  // dividing by zero.
  const bool done = duration <= 0 || elapsed_ >= duration;
  transitionTime_ = done ? 1.0f : static_cast<float>(static_cast<double>(elapsed_) / static_cast<double>(duration));
  if (!done) {
    camera->backgroundColor = Lerp(startColor_, endColor_, std::clamp(transitionTime_, 0.0f, 1.0f));
    return;
  }
  // The frame that ends a fade shows exactly its colour; the overshoot is dropped.
  camera->backgroundColor = endColor_;
  // With three colours, index 2 goes to 0. The remainder also brings the index back into a list
  // that has been shortened: 4 with two colours left gives 1.
  currentColorIndex_ = (currentColorIndex_ + 1) % static_cast<std::int32_t>(colors.size());
  startColor_ = endColor_;
  endColor_ = colors[static_cast<size_t>(currentColorIndex_)];
  transitionTime_ = 0;
  elapsed_ = 0;
}

}  // namespace strata::editor
