// Test-only windows with a native peer, standing in for the window classes still to come: each
// window's procedure turns a few messages into events sent to the peer's language object.
#pragma once

#include <windows.h>

#include <functional>

#include "kernel/persist.h"

// Events sent (receiver: the peer's language object): moved (x y) on WM_MOVE, tick on WM_TIMER,
// paint on WM_PAINT (the window is validated after the event), poke on WM_USER, and
// child-destroyed (a list of the child's id) when a child window goes.
class TestWindowPeer : public ObjInterface {
 public:
  // Counts the destruction, then destroys the window when it still exists.
  void Destroy() override;
  // A top-level window when parent is null (its language object is then kept alive while the
  // window exists), else a child window; the title reaches Win32 as a native copy.
  void CreateNativeWindow(HWND parent, Value title, int id = 0);

  HWND window = nullptr;
  uint32_t keepAlive = 0;  // the pin of the language object while a top-level window exists
  static int destroyed;
};

// Runs first for every message that a test window receives, with the window's peer (null once
// the peer is gone). Tests put allocations and throws here.
extern std::function<void(TestWindowPeer* peer, UINT message)> TestWindowHook;

// The class test-window, with a method that answers nil for each event.
Value TestWindowClass();
// A linked and opened object of the class with its native window.
Value OpenTestWindow(Value cls, HWND parent, const char* title, int id = 0);
TestWindowPeer* TestWindowOf(Value object);
