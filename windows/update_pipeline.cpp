// The update pipeline: the repaint of a top-level window's view tree inside its update region,
// back to front from the deepest view that covers the area opaquely; views cached in offscreen
// levels are copied from their caches, which are first brought up to date inside their dirty
// rects; the rest are erased and sent paint. Events go through SendEvent: a throw is parked, the
// view's further events are skipped, and the pump throws it after the dispatch. While an alert
// blocks language handlers, a paint that needs them is owed by its view (a cache keeps its dirty
// rects) and asked for again once they run.
#include "windows/update_pipeline.h"

#include "graphics/font.h"
#include "kernel/callback_guard.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/event.h"
#include "windows/window.h"

const PaintRequest* CurrentPaintRequest = nullptr;
ObjWindow* PaintingView = nullptr;

namespace {

bool IsHiddenTransparent(const ObjWindow* view) { return view->appearance.IsTransparent() && !view->modes.EditMode(); }

bool repaintOwed = false;  // some view owes a repaint: the walk when the block ends finds it

// True when language handlers are blocked: the view then owes a repaint of r (its coordinates).
bool OweWhileBlocked(ObjWindow* view, const Rect& r) {
  if (!LanguageCallbacksBlocked::Active()) return false;
  view->repaint.OweRepaint(r);
  repaintOwed = true;
  return true;
}

void InvalidateOwedInTree(ObjWindow* view) {
  const Rect owed = view->repaint.TakeOwedRepaint();
  if (!EmptyRect(owed)) view->InvalRect(owed, false);
  for (ObjWindow* child = view->links.FirstChild(); child; child = child->links.NextSibling())
    InvalidateOwedInTree(child);
}

// The paint request and the painting view of the scope, put back however it ends.
class PaintScope {
 public:
  PaintScope(const PaintRequest* request, ObjWindow* view)
      : request_(CurrentPaintRequest), view_(PaintingView) {
    CurrentPaintRequest = request;
    PaintingView = view;
  }
  ~PaintScope() {
    CurrentPaintRequest = request_;
    PaintingView = view_;
  }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  const PaintRequest* request_;
  ObjWindow* view_;
};

// Deletes a region at scope end unless it was handed over.
struct RegionOwner {
  HRGN region;
  ~RegionOwner() {
    if (region) DeleteObject(region);
  }
  HRGN Release() {
    HRGN r = region;
    region = nullptr;
    return r;
  }
};

void SubtractRect(HRGN region, const Rect& r) {
  HRGN part = CreateRectRgnIndirect(&r);
  CombineRgn(region, region, part, RGN_DIFF);
  DeleteObject(part);
}

bool IsLineZone(Value zone) { return IsPair(Cdr(zone)) && IsInteger(Car(Cdr(zone))); }

// The background behind paint: the port rect of a cache owner; the request's part of the rect, the
// oval of a rect zone or the polygon of a point list for an erasing view; a line zone erases
// nothing.
void EraseView(ObjWindow* view, const Rect& area) {
  if (view->OwnsOffscreen()) return view->PaintRect(view->rect, &view->appearance.Background());
  if (!view->appearance.Erases()) return;
  Value zone = view->appearance.ClickZone();
  if (zone == NIL || view->IsTopLevel())
    return view->PaintRect(SectRect(view->rect, area), &view->appearance.Background());
  if (IsInteger(Car(zone))) return view->PaintOval(ValueToRect(zone), &view->appearance.Background());
  if (IsLineZone(zone)) return;
  ForeColorSaver colour(view);
  view->RGBForeColor(view->appearance.Background());
  view->PaintPoly(zone);
}

// The owner of the level's chain that the view's parent belongs to: a covering view found inside
// a nested chain is raised to its ancestor drawn by this owner.
ObjWindow* RaiseToOwnerChain(ObjWindow* start, const ObjWindow* owner) {
  while (start != owner && start->links.Parent() && start->links.Parent()->offscreen.Owner() != owner) start = start->links.Parent();
  return start;
}

void RenderIntoOffscreen(ObjWindow* view, ObjWindow* owner, OffscreenPort* level) {
  Rect r = SectRect(owner->MapRectTo(view, level->dirtyRect), view->rect);
  if (EmptyRect(r) || IsHiddenTransparent(view) || (!view->visibility.Shown() && view != owner)) return;
  if (view->offscreen.Owner() != owner) {
    // A nested owner: its finished image is copied into this level.
    ObjWindow* parent = view->links.Parent();
    Rect cut = SectRect(r, parent->MapRectTo(view, GetDrawableRect(parent, true, view->links.TopWindow())));
    Rect destination = view->MapRectTo(owner, cut);
    if (view->GetTransferMode() == 45)
      CopyBitsThroughMask(view->offscreen.Root(), view->offscreen.Own(), level, cut, destination);
    else
      CopyOffscreenBits(view->offscreen.Root(), level, cut, destination, view->GetTransferMode());
    return;
  }
  WindowRef self(view);
  SendEvent(ValueOfPeer(view), eventSelectors.beforePaint, END);
  if (!self.Get()) return;
  if (level == view->offscreen.Drawing()) {
    PortSaver saver(level, view);
    PaintView(view, PaintRequest{r, view->links.TopWindow(), false});
  }
  if (!self.Get()) return;
  ForEachChildWhileSending(view, [&](ObjWindow* child) { RenderIntoOffscreen(child, owner, level); }, true);
  if (!self.Get()) return;
  PaintRequest after{r, nullptr, false};
  PaintScope scope(&after, PaintingView);
  SendEvent(ValueOfPeer(view), eventSelectors.afterPaint, END);
}

// The owner is alive and the level still one of its chain: a handler may have destroyed the
// owner or replaced its offscreen.
bool HoldsLevel(const WindowRef& owner, const OffscreenPort* level) {
  ObjWindow* window = owner.Get();
  if (!window || !window->OwnsOffscreen()) return false;
  for (const OffscreenPort* l = window->offscreen.Own(); l; l = l->nextLevel)
    if (l == level) return true;
  return false;
}

// One level of an owner's chain redrawn inside its dirty rect, from the deepest view that covers
// it; later levels start from the pixels of the level before.
void RefreshLevel(ObjWindow* owner, OffscreenPort* level, OffscreenPort* previous) {
  Rect dirty = level->dirtyRect;
  if (previous) CopyBits(previous->hdc, nullptr, level->hdc, dirty, dirty, SRCCOPY);
  ObjWindow* start = RaiseToOwnerChain(FindCoveringViewOrSelf(owner, dirty, false, level), owner);
  WindowRef self(owner);
  RenderIntoOffscreen(start, owner, level);
  if (HoldsLevel(self, level)) level->dirtyRect = MakeRect(0, 0, 0, 0);
}

// The plain copy of a cached view onto the current DC, or copy-offscreen sent for the application
// to present the new image itself.
void CopyFromCache(ObjWindow* view, const Rect& r, ObjWindow* drawingView) {
  Rect s = SectRect(view->rect, r);
  HRGN clip = CreateRectRgnIndirect(&s);
  for (ObjWindow* child = view->links.FirstChild(); child; child = child->links.NextSibling())
    if (child->visibility.Shown() && !child->repaint.SelfDrawn()) SubtractRect(clip, child->GetParentRect());
  view->ClipRegion(clip);
  Value special = GetSymbolValueIn(ValueOfPeer(view), eventSelectors.specialEffect);
  bool plain = drawingView || view->repaint.PlainCopyRequested() || !view->repaint.RefreshPending() ||
               (view->appearance.Effect() == NIL && !IsTrue(special));
  if (!plain && OweWhileBlocked(view, s)) {
    // The application presents the image once its handlers run: the cache stays counted as new.
    view->ResetClip();
    return;
  }
  if (plain) {
    OffscreenPort* root = view->offscreen.Root();
    CopyBits(root->hdc, root->mask, CurrentDC(), view->MapRectTo(view->offscreen.Owner(), s), s,
             view->GetTransferMode());
    view->repaint.CancelPlainCopy();
  } else {
    WindowRef self(view);
    SendEvent(ValueOfPeer(view), eventSelectors.copyOffscreen, RectToValue(s), END);
    if (!self.Get()) return;
  }
  if (!drawingView) view->repaint.NoteCacheCopied();
  view->ResetClip();
}

// The Win32 paint of a top-level window, with its update region kept for the clip operations.
class WindowPaint {
 public:
  explicit WindowPaint(ObjWindow* window) : window_(window) {
    GetUpdateRgn(window->nativeWindow.Hwnd(), window->repaint.OpenUpdateRegion(), FALSE);
    BeginPaint(window->nativeWindow.Hwnd(), &paint_);
  }
  // Ends the Win32 paint unless the window was destroyed meanwhile.
  ~WindowPaint() {
    if (ObjWindow* window = window_.Get()) {
      if (window->nativeWindow.Hwnd()) EndPaint(window->nativeWindow.Hwnd(), &paint_);
      window->repaint.CloseUpdateRegion();
    }
  }
  WindowPaint(const WindowPaint&) = delete;
  WindowPaint& operator=(const WindowPaint&) = delete;
  const Rect& Area() const { return paint_.rcPaint; }

 private:
  WindowRef window_;
  PAINTSTRUCT paint_ = {};
};

}  // namespace

// --- the repaint state of a view ---

void RepaintState::ResetCacheCopy() {
  copyPending_ = 0;
  refreshPending_ = 1;
}

void RepaintState::RequestPlainCopy() { copyPending_ = 1; }

void RepaintState::CancelPlainCopy() { copyPending_ = 0; }

void RepaintState::NoteCacheRefreshed() { refreshPending_ = 1; }

void RepaintState::NoteCacheCopied() { refreshPending_ = 0; }

// The paint takes the region: marks made from now on start a new count.
HRGN RepaintState::OpenUpdateRegion() {
  mergedBox_ = MakeRect(0, 0, 0, 0);
  marksApart_ = 0;
  if (!updateRegion_) updateRegion_ = CreateRectRgn(0, 0, 0, 0);
  return updateRegion_;
}

void RepaintState::CloseUpdateRegion() {
  if (updateRegion_) DeleteObject(updateRegion_);
  updateRegion_ = nullptr;
}

// A region of so many separate rects costs little to unite with; beyond it, opening thousands of
// views apart from one another before a paint grew quadratic.
constexpr uint16_t kMarksApartBeforeMerging = 16;

bool RepaintState::CountMark(const Rect& r) {
  if (EmptyRect(r) || RectInRect(r, mergedBox_)) return false;
  return ++marksApart_ >= kMarksApartBeforeMerging;
}

void RepaintState::NoteMergedInto(const Rect& box) {
  mergedBox_ = box;
  marksApart_ = 0;
}

void RepaintState::ForgetMergedBox() { mergedBox_ = MakeRect(0, 0, 0, 0); }

void RepaintState::SetDrawOffset(Point offset) { drawOffset_ = offset; }

void RepaintState::InterruptPainting() { paintInterrupted_ = 1; }

void RepaintState::LeaveDrawingToNativeControl() { selfDrawn_ = 0; }

void RepaintState::OweRepaint(const Rect& r) { owed_ = EnclosingRect(owed_, r); }

Rect RepaintState::TakeOwedRepaint() {
  const Rect owed = owed_;
  owed_ = MakeRect(0, 0, 0, 0);
  return owed;
}

// --- geometry of what may be drawn ---

Rect GetVisibleRect(const ObjWindow* view) {
  if (view->IsTopLevel() || view->OwnsOffscreen() || !view->links.Parent()) return view->rect;
  return SectRect(view->rect, view->links.Parent()->MapRectTo(view, GetVisibleRect(view->links.Parent())));
}

Rect GetVisibleViewRect(const ObjWindow* view) {
  if (view == SystemWindow) return view->rect;
  if (view == CurrentPortState.renderPort) return UnionRects(view->rects.VirtualRect(), view->rects.ViewRect());
  if (view->IsTopLevel() || view->OwnsOffscreen() || !view->links.Parent()) return view->rects.ViewRect();
  const ObjWindow* parent = view->links.Parent();
  Rect outer = view->modes.ScrollsWithParent() ? GetVisibleViewRect(parent) : GetVisibleRect(parent);
  return SectRect(view->rects.ViewRect(), parent->MapRectTo(view, outer));
}

Rect GetDrawableRect(const ObjWindow* view, bool whole, const ObjWindow* stop) {
  if (view == SystemWindow) return view->rect;
  if (view->IsTopLevel()) return view->rects.LastRect();
  if (view->OwnsOffscreen() || view == stop || !view->links.Parent()) return view->rect;
  Rect r = view->rect;
  if (!whole && view->appearance.HasFrame() && !view->modes.EditMode() && view->appearance.ClickZone() == NIL) {
    int16_t w = view->GetFrameWidth();
    r = InflateRectBy(r, static_cast<int16_t>(-w), static_cast<int16_t>(-w));
  }
  const ObjWindow* parent = view->links.Parent();
  Rect outer = view->modes.ScrollsWithParent() ? GetVisibleViewRect(parent) : GetDrawableRect(parent, whole, stop);
  return SectRect(r, parent->MapRectTo(view, outer));
}

ObjWindow* FindCoveringView(ObjWindow* view, const Rect& r, bool checkOwnOffscreen, const OffscreenPort* level) {
  if (!RectInRect(r, view->rect)) return nullptr;
  if (checkOwnOffscreen && view->OwnsOffscreen()) return view->GetTransferMode() == SRCCOPY ? view : nullptr;
  for (ObjWindow* child = view->links.FirstChild(); child; child = child->links.NextSibling()) {
    if (!child->visibility.Shown() || (!view->modes.EditMode() && child->appearance.IsTransparent())) continue;
    if (level && child->offscreen.Drawing() != level && child->offscreen.Owner() == view->offscreen.Owner()) continue;
    Rect mapped = view->MapRectTo(child, r);
    if (ObjWindow* found = FindCoveringView(child, mapped, true, level)) return found;
    if (RectsOverlap(mapped, child->rect)) break;
  }
  return view->IsOpaquePainting() || view->IsTopLevel() ? view : nullptr;
}

ObjWindow* FindCoveringViewOrSelf(ObjWindow* view, const Rect& r, bool checkOwnOffscreen, const OffscreenPort* level) {
  ObjWindow* found = FindCoveringView(view, r, checkOwnOffscreen, level);
  return found ? found : view;
}

void ClipToView(ObjWindow* view, const Rect& r, const ObjWindow* stop, bool whole, bool siblings) {
  Rect c = SectRect(GetDrawableRect(view, whole, stop), r);
  if (view->offscreen.Owner() || whole) return view->ClipRect(c);
  RegionOwner region{CreateRectRgnIndirect(&c)};
  for (ObjWindow* child = view->links.FirstChild(); child; child = child->links.NextSibling())
    if (child->visibility.Shown() && child->IsOpaquePainting()) SubtractRect(region.region, child->GetParentRect());
  if (siblings && view->links.Parent())
    for (ObjWindow* s = view->links.Parent()->links.FirstChild(); s && s != view; s = s->links.NextSibling())
      if (s->visibility.Shown() && s->IsOpaquePainting()) SubtractRect(region.region, s->MapRectTo(view, s->rect));
  RECT box;
  if (GetRgnBox(region.region, &box) == NULLREGION) return;
  view->ClipRegion(region.Release());
}

// --- painting ---

void PaintView(ObjWindow* view, const PaintRequest& request) {
  if (request.stop) ClipToView(view, request.rect, request.stop, false, false);
  EraseView(view, request.rect);
  if (view->repaint.PaintInterrupted()) return;
  OweWhileBlocked(view, request.rect);
  WindowRef self(view);
  TextStateSaver text(view);
  view->ApplyOwnTextStyle();
  PaintScope scope(&request, view);
  SendEvent(ValueOfPeer(view), eventSelectors.paint, END);
  if (ThrowPending() || !self.Get()) return;
  if (request.drawNative) view->DrawNativeContent();
  if (view->modes.EditMode()) SendEvent(ValueOfPeer(view), eventSelectors.editPaint, END);
  if (ThrowPending() || !self.Get()) return;
  if (!view->appearance.HasFrame() || view->modes.EditMode() || view->IsTopLevel()) return;
  view->ApplyOwnTextStyle();
  if (request.stop) ClipToView(view, request.rect, request.stop, true, false);
  SendEvent(ValueOfPeer(view), eventSelectors.drawFrame, END);
}

void RefreshOffscreens(ObjWindow* view) {
  if (IsHiddenTransparent(view) || (!view->visibility.Shown() && !view->OwnsOffscreen())) return;
  WindowRef self(view);
  ForEachChildWhileSending(view, [](ObjWindow* child) { RefreshOffscreens(child); });
  if (!self.Get() || !view->OwnsOffscreen() || EmptyRect(view->offscreen.Root()->dirtyRect)) return;
  // Drawn without its handlers the cache would hold blanks: it keeps its old pixels and dirty rects.
  if (OweWhileBlocked(view, view->offscreen.Root()->dirtyRect)) return;
  OffscreenPort* previous = nullptr;
  for (OffscreenPort* level = view->offscreen.Own(); level; level = level->nextLevel) {
    if (!EmptyRect(level->dirtyRect)) RefreshLevel(view, level, previous);
    if (!HoldsLevel(self, level)) return;
    if (!view->IsOpaquePainting()) {
      if (view->offscreen.Root()->mask)
        UpdateOffscreenMask(view->offscreen.Root());
      else
        MakeOffscreenMask(view->offscreen.Root());
    }
    previous = level;
  }
  view->repaint.NoteCacheRefreshed();
}

void RefreshOffscreensKeepingCopyRequest(ObjWindow* owner) {
  const bool requested = owner->repaint.PlainCopyRequested();
  WindowRef self(owner);
  RefreshOffscreens(owner);
  if (!self.Get()) return;
  if (requested)
    owner->repaint.RequestPlainCopy();
  else
    owner->repaint.CancelPlainCopy();
}

void UpdateViewTree(ObjWindow* view, const Rect& r, bool behind, ObjWindow* drawingView) {
  if (IsHiddenTransparent(view) || (!view->visibility.Shown() && view != drawingView) || !RectsOverlap(r, view->rect))
    return;
  WindowRef self(view);
  PortSaver saver(view, drawingView);
  bool cached = view->offscreen.Owner() != nullptr;
  if (cached && !behind && ((view->OwnsOffscreen() && !view->links.Parent()->offscreen.Owner()) || drawingView)) {
    CopyFromCache(view, r, drawingView);
    if (!self.Get()) return;
  }
  if (!behind && !drawingView) {
    ObjWindow* covering = FindCoveringViewOrSelf(view, r, true, nullptr);
    if (covering != view) return UpdateViewTree(covering, view->MapRectTo(covering, r), behind, drawingView);
  }
  if (!cached || behind) {
    PaintView(view, PaintRequest{r, drawingView ? drawingView : view->links.TopWindow(), !drawingView});
  } else if (!drawingView) {
    TextStateSaver text(view);
    view->ApplyOwnTextStyle();
    view->DrawNativeContent();
  }
  if (!self.Get()) return;
  ForEachChildWhileSending(
      view, [&](ObjWindow* child) { UpdateViewTree(child, view->MapRectTo(child, r), behind, drawingView); }, true);
}

void InvalidateOwedRepaints() {
  if (!repaintOwed || !SystemWindow) return;
  repaintOwed = false;
  InvalidateOwedInTree(SystemWindow);
}

OffscreenPort* MakeViewOffscreen(const Rect& r, int16_t depth, ObjWindow* view) {
  OffscreenPort* offscreen = NewOffscreen(MakeRect(0, 0, r.right - r.left, r.bottom - r.top), depth, nullptr, 1, NIL);
  if (!view) return offscreen;
  RefreshOffscreens(view);
  struct OffsetKeeper {
    WindowRef view;
    Point kept;
    ~OffsetKeeper() {
      if (ObjWindow* w = view.Get()) w->repaint.SetDrawOffset(kept);
    }
  } keeper{WindowRef(view), view->repaint.DrawOffset()};
  view->repaint.SetDrawOffset(SetPt(static_cast<int16_t>(-r.left), static_cast<int16_t>(-r.top)));
  PortSaver saver;
  PortState& state = CurrentPortState;
  state.port = state.renderPort = state.dcOwner = view;
  state.hdc = offscreen->hdc;
  state.releaseDC = 0;
  state.originH = state.originV = 0;
  view->BeginDrawing();
  bool behind;
  if (!RectInRect(view->rect, GetDrawableRect(view, true, view->links.TopWindow())))
    behind = true;
  else
    behind = !view->IsOpaquePainting() && !view->OwnsOffscreen();
  UpdateViewTree(view, r, behind, view);
  return offscreen;
}

// --- the operations of windows ---

void ObjWindow::BeginUpdate() {
  ForEachChildWhileSending(this, [](ObjWindow* child) { child->BeginUpdate(); });
}

void ObjWindow::EndUpdate() {
  ForEachChildWhileSending(this, [](ObjWindow* child) { child->EndUpdate(); });
}

void ObjWindow::Paint() { Send(boundInstance, windowSymbols.windowPaint, END); }

// Nothing for the desktop window, whose background is the MDI client's.
void ObjWindow::DoUpdate() {
  if (this == SystemWindow) return;
  WindowRef self(this);
  RefreshOffscreens(this);
  if (!self.Get()) return;
  BeginUpdate();
  if (!self.Get() || !nativeWindow.Hwnd()) return;
  {
    PortSaver saver(this);
    WindowPaint paint(this);
    UpdateViewTree(this, paint.Area(), false, nullptr);
  }
  if (!self.Get()) return;
  EndUpdate();
  if (self.Get()) dirtyRect = MakeRect(0, 0, 0, 0);
}
