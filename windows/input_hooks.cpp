// The mouse state shared with the window procedures, and the input entry points that answer
// "nothing taken" until the mouse, scroll and menu modules fill them in.
#include "windows/input_hooks.h"

#include "kernel/send.h"
#include "windows/event.h"
#include "windows/window.h"

ObjWindow* CaptureView = nullptr;
ObjWindow* DragView = nullptr;
ObjWindow* MouseWindow = nullptr;
ObjWindow* LastClickWindow = nullptr;

bool InMouseDown() { return false; }

bool DispatchMouseDown(ObjWindow*, int32_t, int32_t, uint32_t, int, bool, bool) { return false; }

void DispatchMouseMove(Point, bool) {}

void DispatchMouseUp(Point) { EndMousePress(); }

// The native capture follows the capturing view; a drag under way ends.
void EndMousePress() {
  if (CaptureView)
    SetCapture(CaptureView->CaptureWindow());
  else
    ReleaseCapture();
  if (DragView) DragView->ReleaseDrag();
}

void RequestMouseRecheck(HWND) {}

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

bool DoMenuCommand(uint16_t) { return false; }
void UpdateMenuBeforePopup(HMENU) {}
