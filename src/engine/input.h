// A snapshot of the keyboard and the pointer for one frame: which keys (and the primary pointer
// button) went down this frame and which are held, and where the pointer is (window pixels,
// origin top-left). Filled from SDL events by the program and scripted by tests. Main thread only.
#pragma once

#include <array>
#include <cstddef>

namespace strata::engine {

enum class Key {
  Up, Down, Left, Right,
  LeftControl, RightControl, LeftCommand, RightCommand, LeftShift, RightShift,
  Escape, Return, Space, Tab, Backspace, Delete,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Count
};

class Input {
 public:
  // Starts a new frame: "went down" flags clear, held keys stay held.
  void BeginFrame() {
    down_.fill(false);
    pointerDown_ = false;
  }
  void Press(Key k);
  void Release(Key k) { held_[Index(k)] = false; }
  void ReleaseAll() { held_.fill(false); }

  bool GetKeyDown(Key k) const { return down_[Index(k)]; }
  bool GetKey(Key k) const { return held_[Index(k)]; }

  void MovePointer(float x, float y) {
    pointerX_ = x;
    pointerY_ = y;
  }
  void PressPointer() {
    if (!pointerHeld_) pointerDown_ = true;
    pointerHeld_ = true;
  }
  void ReleasePointer() { pointerHeld_ = false; }
  // The primary button (left mouse button, first touch) went down in this frame.
  bool GetPointerDown() const { return pointerDown_; }
  bool GetPointer() const { return pointerHeld_; }
  float PointerX() const { return pointerX_; }
  float PointerY() const { return pointerY_; }

 private:
  static size_t Index(Key k) { return static_cast<size_t>(k); }
  std::array<bool, static_cast<size_t>(Key::Count)> down_{};
  std::array<bool, static_cast<size_t>(Key::Count)> held_{};
  bool pointerDown_ = false;
  bool pointerHeld_ = false;
  float pointerX_ = 0, pointerY_ = 0;
};

inline void Input::Press(Key k) {
  if (!held_[Index(k)]) down_[Index(k)] = true;
  held_[Index(k)] = true;
}

}  // namespace strata::engine
