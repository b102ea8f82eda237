// The press on a control that the runtime draws (checkbox, choice): followed from mouse-down-c to
// mouse-up-c, with the feedback drawn at once whenever the pointer enters or leaves the control.
#pragma once

#include <cstdint>

#include "windows/window.h"

class TrackedControl : public ObjWindow {
 public:
  // Presses on a disabled control are ignored.
  void MouseDownC(int32_t, int32_t) override {
    if (!modes.Enabled()) return;
    tracking = pressedInside = 1;
    DrawFeedback();
  }

  void MouseDragC(int32_t h, int32_t v) override {
    if (!tracking) return;
    uint8_t inside = PointInRect(h, v, rect);
    if (inside == pressedInside) return;
    pressedInside = inside;
    DrawFeedback();
  }

  uint8_t tracking = 0;       // a press is being followed
  uint8_t pressedInside = 0;  // the pointer is inside the control during the press

 protected:
  ~TrackedControl() override = default;
  virtual void DrawFeedback() = 0;
};
