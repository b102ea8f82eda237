// The window procedures of views: the common procedure that turns Win32 messages into events, the
// class procedures of the desktop window and of every other view, and the rebuilding of the
// desktop's child order from the native z-order.
#pragma once

#include <windows.h>

#include <cstdint>

// The classes of the desktop window and of every other view.
constexpr char kDesktopWindowClass[] = "KavrelFrameClass";
constexpr char kViewWindowClass[] = "KavrelWndClass";

// Set by the window and event modules' exit hooks: from then on the view procedures do only default
// processing, and the frame's and the MDI client's only what keeps the window globals true.
extern uint8_t ShuttingDown;

void RegisterViewClasses();
// A window class of views: double clicks, redrawn whole on resizing, the program's icon, white.
void RegisterViewClass(const char* name, WNDPROC procedure);
// The native window went: its tie to the view, the view's handle and the keep-alive pin of a
// top-level window go with it, and a top-level window leaves the desktop's children.
void NativeWindowGone(HWND hwnd);
// The procedure shared by every view's window; messages it does not take, and those it passes on,
// go to the default procedure.
LRESULT CommonWindowProc(WNDPROC defaultProc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The desktop's children follow the z-order of the MDI children that have a view.
void RebuildWindowOrder();
