// A window's native window: its handle, and the pin that keeps the language object of a top-level
// window alive while its native window exists (the MDI client then holds the window, not the
// language). The state is private and window.cpp alone changes it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/value.h"

class NativeWindow {
 public:
  // Null before the native window is made and after it is gone.
  HWND Hwnd() const { return hwnd_; }
  // 0 when the language object is not pinned.
  uint32_t KeepAlivePin() const { return keepAlive_; }
  // The native window made for the window; null when it could not be made.
  void Attach(HWND hwnd);
  // The window's language object pinned until Detach.
  void Pin(Value object);
  // The native window gone or given up: no handle, and the pin released.
  void Detach();

 private:
  HWND hwnd_ = nullptr;
  uint32_t keepAlive_ = 0;
};
