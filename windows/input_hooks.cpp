// The scroll entry points, which reach no language object until the scroll module fills them in.
#include "windows/input_hooks.h"

#include "kernel/send.h"
#include "windows/event.h"
#include "windows/window.h"

// The positions move, never below 0; the view is invalidated and its children that scroll with it
// move the other way. Moving the pixels on the screen is the scroll module's.
void ObjWindow::PixelScroll(int32_t dx, int32_t dy, bool) {
  if (dx == 0 && dy == 0) return;
  if (dx < 0 && -dx > hScroll) dx = -static_cast<int32_t>(hScroll);
  if (dy < 0 && static_cast<uint32_t>(-dy) > vScroll) dy = -static_cast<int32_t>(vScroll);
  hScroll = static_cast<uint16_t>(hScroll + dx);
  vScroll += dy;
  WindowRef self(this);
  Send(boundInstance, eventSelectors.startScroll, END);
  if (!self.Get()) return;
  InvalRect(viewRect, true, true);
  ForEachChildWhileSending(this, [dx, dy](ObjWindow* child) {
    if (!child->scrollsWithParent) return;
    Point p = child->GetPosition();
    child->SetPosition(p.h - static_cast<int16_t>(dx), p.v - static_cast<int16_t>(dy));
  });
  if (self.Get()) Send(boundInstance, eventSelectors.endScroll, END);
}

void HandleHScroll(ObjWindow*, int, HWND) {}
void HandleVScroll(ObjWindow*, int, HWND) {}
void SendScrollWindow(ObjWindow*, int32_t, int32_t) {}
