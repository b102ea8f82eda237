// Scrolling: the native scroll bar widget obj-scroll-system, and moving a rect of pixels on a DC.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rect.h"
#include "windows/window.h"

// A Win32 "scrollbar" control as a view: vertical unless it is wider than high. It draws and
// tracks itself; its requests go to its parent view as WM_VSCROLL and WM_HSCROLL.
class ObjScrollSystem : public ObjWindow {
 public:
  ObjScrollSystem() { repaint.LeaveDrawingToNativeControl(); }
  bool IsObjScrollSystem() const override { return true; }
  const char* GetNativeClassName() override { return "scrollbar"; }
  DWORD GetNativeStyle(bool, Value, int32_t width, int32_t height, bool) override {
    return WS_CHILD | (height >= width ? SBS_VERT : SBS_HORZ);
  }
  // Opens the view, then subclasses the control so that it keeps its view informed.
  void Open() override;
  // Enable or disable both arrows; while dehilited, changes of range and position are not drawn.
  void Hilite() override;
  void Dehilite() override;

  uint32_t redraw = 1;  // the redraw argument of SetScrollInfo

 protected:
  ~ObjScrollSystem() override = default;
};

// For the life of the scope the view shows another view's scroll position, then its own again
// unless a handler destroyed it meanwhile: how a clone has its target paint at the clone's position.
class ScrollLend {
 public:
  ScrollLend(ObjWindow* view, const ObjWindow* lender);
  ~ScrollLend();
  ScrollLend(const ScrollLend&) = delete;
  ScrollLend& operator=(const ScrollLend&) = delete;

 private:
  WindowRef view_;
  ScrollPosition own_;
};

// For the life of the scope the view's adjust-scroll flag is off (a scroll invalidates rather than
// moves pixels, and sends no adjust-scroll), then as before unless a start-scroll or end-scroll
// handler destroyed the view meanwhile.
class ScrollWithoutAdjusting {
 public:
  explicit ScrollWithoutAdjusting(ObjWindow* view);
  ~ScrollWithoutAdjusting();
  ScrollWithoutAdjusting(const ScrollWithoutAdjusting&) = delete;
  ScrollWithoutAdjusting& operator=(const ScrollWithoutAdjusting&) = delete;

 private:
  WindowRef view_;
  bool adjusting_;
};

// Moves the pixels of the rect on the DC by (dx, dy) (16-bit), clipped to the rect.
void ScrollRect(HDC dc, int32_t dx, int32_t dy, const Rect& r);
// Sends adjust-scroll to the view's object when its AdjustScroll mode is on: what views do after
// their content or virtual rect changed.
void SendAdjustScroll(ObjWindow* view);
