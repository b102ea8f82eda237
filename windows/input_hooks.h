// The entry points of the input modules that the window procedures and the pump call, with the
// mouse state they share: mouse dispatch and state in mouse.cpp, scroll bar requests and the wheel
// in scroll.cpp, menu commands in menu.cpp. The window procedures call nothing else of theirs.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/point.h"

class ObjWindow;

// The view that gets every mouse message, the one that holds the capture for a drag, the view
// under the pointer and the view of the last press.
extern ObjWindow* CaptureView;
extern ObjWindow* DragView;
extern ObjWindow* MouseWindow;
extern ObjWindow* LastClickWindow;

// A press is in progress.
bool InMouseDown();
// A press on the view at (h, v) in its coordinates; kind 3 for a double click, 2 otherwise.
bool DispatchMouseDown(ObjWindow* view, int32_t h, int32_t v, uint32_t time, int kind, bool right, bool fallBack);
// The pointer at a point of the desktop window.
void DispatchMouseMove(Point point, bool recheck);
void DispatchMouseUp(Point point);
// Ends the press in progress and gives the native capture back to the capturing view.
void EndMousePress();
// Asks for the mouse to be dispatched again under a still pointer (the frame for null).
void RequestMouseRecheck(HWND window);
// The press being handled is a double click (on the window, when one is given).
bool IsDoubleClickOn(const ObjWindow* window);

// A scroll bar request of a view (SB_ code and the bar's window).
void HandleHScroll(ObjWindow* view, int request, HWND bar);
void HandleVScroll(ObjWindow* view, int request, HWND bar);
// The wheel: scrolls the view by (dh, dv).
void SendScrollWindow(ObjWindow* view, int32_t dh, int32_t dv);

// A menu command of the frame; false when no item has the id.
bool DoMenuCommand(uint16_t id);
// A menu of the menu bar is about to drop down.
void UpdateMenuBeforePopup(HMENU menu);
