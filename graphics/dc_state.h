// Scoped states of device contexts: an attribute or object set for a scope and put back after, and
// the screen's DC held for a scope.
#pragma once

#include <windows.h>

// Sets a DC attribute through its Win32 setter, which answers the value it replaces, and sets that
// value back at scope end.
template <typename T, T(WINAPI* Set)(HDC, T)>
class DCSetting {
 public:
  DCSetting(HDC dc, T value) : dc_(dc), previous_(Set(dc, value)) {}
  ~DCSetting() { Set(dc_, previous_); }
  DCSetting(const DCSetting&) = delete;
  DCSetting& operator=(const DCSetting&) = delete;

 private:
  HDC dc_;
  T previous_;
};

using SelectedObject = DCSetting<HGDIOBJ, SelectObject>;
using StretchMode = DCSetting<int, SetStretchBltMode>;
using RasterMode = DCSetting<int, SetROP2>;
using TextColour = DCSetting<COLORREF, SetTextColor>;
using BackgroundColour = DCSetting<COLORREF, SetBkColor>;

// Selects a new pen made from the logical pen and deletes the one it replaces.
void SelectNewPen(HDC dc, const LOGPEN& pen);

// The DC of the screen (of the frame window once it exists) for the scope, with the palette, when
// one is given, selected and realised while it lives; an owned palette is deleted after.
class ScreenDC {
 public:
  explicit ScreenDC(HPALETTE palette = nullptr, bool ownsPalette = false);
  ~ScreenDC();
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HPALETTE palette_;
  HPALETTE previous_ = nullptr;
  bool ownsPalette_;
};
