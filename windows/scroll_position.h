// A view's scroll position: how far its content is moved left and up, in pixels. The state is
// private and scroll.cpp alone changes it; views and tests that need another position ask it here.
#pragma once

#include <cstdint>

class ScrollPosition {
 public:
  uint16_t H() const { return h_; }
  uint32_t V() const { return v_; }
  // Both coordinates at once, without moving any pixels (a view that repaints itself after).
  void Set(uint16_t h, uint32_t v);
  void SetV(uint32_t v);
  // Moves by (dx, dy), each first clamped so that the position stays at 0 or more; the move made
  // is left in dx and dy.
  void MoveClamped(int32_t* dx, int32_t* dy);

 private:
  uint32_t v_ = 0;
  uint16_t h_ = 0;
};
