// Windows as drawing ports: the DC and origin a view draws with, the clip kept inside the update
// region of a painting top-level window, and the transfer mode a view is copied with.
#include "windows/window.h"

#include "graphics/font.h"
#include "kernel/eval.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"

namespace {
constexpr int32_t kTransparentMode = 36;

// Deletes a region at scope end.
struct RegionOwner {
  HRGN region;
  ~RegionOwner() { DeleteObject(region); }
};
}  // namespace

// The origin sums the draw offsets of the view and its ancestors (set while a tree is rendered
// elsewhere); the desktop's (0, 0) lies a menu bar above the MDI client's.
void ObjWindow::SetPort(PortState* saveArea, GrafPort* drawingView) {
  SuspendCurrentPort(saveArea);
  PortState& state = CurrentPortState;
  state.port = state.dcOwner = this;
  Point origin = {0, 0};
  for (const ObjWindow* w = this; w; w = w->links.Parent()) {
    const Point offset = w->repaint.DrawOffset();
    origin = SetPt(origin.h + offset.h, origin.v + offset.v);
  }
  if (this == SystemWindow) origin.v = -GetMenuBarHeight();
  if (drawingView) {
    origin = MapPointTo(drawingView, origin);
    state.releaseDC = 0;
  } else {
    state.releaseDC = 1;
    state.hdc = FetchWindowDC();
    if (!IsTopLevel()) origin = MapPointTo(links.TopWindow(), origin);
  }
  state.originH = origin.h;
  state.originV = origin.v;
  BeginDrawing();
}

HDC ObjWindow::FetchWindowDC() {
  if (this == SystemWindow) return GetWindowDC(MdiClient);
  return links.TopWindow() && links.TopWindow()->nativeWindow.Hwnd() ? GetDC(links.TopWindow()->nativeWindow.Hwnd()) : nullptr;
}

void ObjWindow::ReleaseWindowDC(HDC dc) {
  if (this == SystemWindow)
    ReleaseDC(MdiClient, dc);
  else if (links.TopWindow())
    ReleaseDC(links.TopWindow()->nativeWindow.Hwnd(), dc);
}

void ObjWindow::ResetClip() {
  if (links.TopWindow() && links.TopWindow()->repaint.UpdateRegion())
    SelectClipRgn(CurrentDC(), links.TopWindow()->repaint.UpdateRegion());
  else
    GrafPort::ResetClip();
}

void ObjWindow::ClipRect(const Rect& r) {
  if (!links.TopWindow() || !links.TopWindow()->repaint.UpdateRegion()) return GrafPort::ClipRect(r);
  SelectClipRgn(CurrentDC(), links.TopWindow()->repaint.UpdateRegion());
  IntersectClipRect(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

// Inside a paint the region is moved into device coordinates and cut to the update region.
void ObjWindow::ClipRegion(HRGN region) {
  if (!links.TopWindow() || !links.TopWindow()->repaint.UpdateRegion()) return GrafPort::ClipRegion(region);
  RegionOwner owner{region};
  OffsetRgn(region, CurrentPortState.originH, CurrentPortState.originV);
  CombineRgn(region, region, links.TopWindow()->repaint.UpdateRegion(), RGN_AND);
  SelectClipRgn(CurrentDC(), region);
}

// A view that erases its whole rect, is opaque, or is a top-level window hides what lies behind.
int32_t ObjWindow::GetTransferMode() {
  if (transferMode != SRCCOPY) return transferMode;
  if (IsOpaquePainting() || IsDesktopChild()) return SRCCOPY;
  return kTransparentMode;
}

// Through the cache the view draws into its level; on the screen it is clipped to where it may draw.
Value ObjWindow::WithDrawing(Value function, bool throughOffscreen) {
  OffscreenPort* level = throughOffscreen ? offscreen.Drawing() : nullptr;
  PortSaver saver(level ? static_cast<GrafPort*>(level) : this, level ? this : nullptr);
  TextStateSaver text(this);
  ApplyOwnTextStyle();
  if (!level) ClipToView(this, rect, links.TopWindow(), false, false);
  return CallFunction(function, END);
}

Value ObjWindow::WithSystemDrawing(Value function) {
  PortSaver saver(this);
  ClipRect(links.TopWindow() ? links.TopWindow()->MapRectTo(this, links.TopWindow()->rect) : rect);
  return CallFunction(function, END);
}
