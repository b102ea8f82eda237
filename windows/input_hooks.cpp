// The mouse state shared with the window procedures, and the input entry points that answer
// "nothing taken" until the mouse, scroll and menu modules fill them in.
#include "windows/input_hooks.h"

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

void HandleHScroll(ObjWindow*, int, HWND) {}
void HandleVScroll(ObjWindow*, int, HWND) {}
void SendScrollWindow(ObjWindow*, int32_t, int32_t) {}

bool DoMenuCommand(uint16_t) { return false; }
void UpdateMenuBeforePopup(HMENU) {}
