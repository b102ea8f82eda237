// Invalidation: a view's change marks the offscreen caches that hold it and the matching area of
// its top-level window, the only window that paints; the desktop window's areas go to the front
// window that holds them, else to every window of the screen. The area of a top-level window is
// marked without its child windows: the system would walk every child window of it at each
// invalidation, which made opening thousands of views in one window quadratic. Child windows that
// draw themselves (scroll bars, movies) are few, kept in a list, and marked one by one. Many
// separate marks before a paint merge the update region into its bounding box (RepaintState).
#include "windows/window.h"

#include <algorithm>
#include <vector>

#include "windows/update_pipeline.h"

namespace {

std::vector<ObjWindow*> nativeDrawnViews;

bool IsHiddenTransparent(const ObjWindow* view) { return view->appearance.IsTransparent() && !view->modes.EditMode(); }

bool DrawsItsNativeWindow(const ObjWindow* view) { return !view->repaint.SelfDrawn() || view->IsObjMovie(); }

// r in the top-level window's coordinates. The paint covers the bounding box of the update region
// whatever its shape, so the merged box sends the same views paint, only less clipped.
void InvalidateTopLevelArea(ObjWindow* top, const Rect& r) {
  HWND hwnd = top->nativeWindow.Hwnd();
  Rect area = r;
  if (top->repaint.CountMark(r)) {
    Rect box;
    if (GetUpdateRect(hwnd, &box, FALSE)) area = UnionRects(box, r);
    top->repaint.NoteMergedInto(area);
  }
  RedrawWindow(hwnd, &area, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
  for (ObjWindow* view : nativeDrawnViews) {
    if (view == top || view->links.TopWindow() != top || !IsWindowVisible(view->nativeWindow.Hwnd())) continue;
    Rect part = SectRect(top->MapRectTo(view, r), view->rect);
    if (!EmptyRect(part)) InvalidateRect(view->nativeWindow.Hwnd(), &part, FALSE);
  }
}

// The first visible top-level window, front to back, that wholly holds r (desktop coordinates)
// gets it; a window whose structure only overlaps r ends the search, and then everything is
// repainted with its background.
void InvalidateDesktopRect(const Rect& r) {
  for (ObjWindow* w = SystemWindow->links.FirstChild(); w; w = w->links.NextSibling()) {
    if (!w->visibility.Shown() || !w->nativeWindow.Hwnd()) continue;
    if (RectInRect(r, w->GetRootRect())) {
      InvalidateTopLevelArea(w, SystemWindow->MapRectTo(w, r));
      return;
    }
    if (RectsOverlap(r, w->MapRectTo(SystemWindow, w->GetStructureRect()))) break;
  }
  RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace

void NoteNativeDrawnView(ObjWindow* view) {
  if (DrawsItsNativeWindow(view)) nativeDrawnViews.push_back(view);
}

void ForgetNativeDrawnView(ObjWindow* view) {
  nativeDrawnViews.erase(std::remove(nativeDrawnViews.begin(), nativeDrawnViews.end(), view), nativeDrawnViews.end());
}

void AddOffscreenDirtyRect(ObjWindow* view, const Rect& r, OffscreenPort* first, bool flag) {
  ObjWindow* owner = view->offscreen.Owner();
  if (!owner) return;
  if (!flag)
    owner->repaint.CancelPlainCopy();
  else if (!owner->repaint.PlainCopyRequested() && EmptyRect(owner->offscreen.Root()->dirtyRect))
    owner->repaint.RequestPlainCopy();
  OffscreenPort* chain = first ? first : view->offscreen.Drawing();
  while (owner) {
    Rect mapped = view->MapRectTo(owner, r);
    for (OffscreenPort* level = chain; level; level = level->nextLevel)
      level->dirtyRect = EnclosingRect(level->dirtyRect, mapped);
    if (!owner->links.Parent()) break;
    owner = owner->links.Parent()->offscreen.Owner();
    if (owner) chain = owner->offscreen.Root();
  }
}

void ObjWindow::InvalRect(const Rect& r, bool markOffscreens, bool flag) {
  if (IsHiddenTransparent(this) || !links.TopWindow()) return;
  Rect cut = SectRect(r, GetVisibleRect(this));
  if (markOffscreens) AddOffscreenDirtyRect(this, cut, nullptr, flag);
  if (!IsUserVisible()) return;
  if (this == SystemWindow) return InvalidateDesktopRect(r);
  if (!links.TopWindow()->nativeWindow.Hwnd()) return;
  InvalidateTopLevelArea(links.TopWindow(), MapRectTo(links.TopWindow(), cut));
}

void ObjWindow::InvalView() {
  if (!IsHiddenTransparent(this)) InvalRect(rect, true, false);
}

void ObjWindow::ValidRect(const Rect& r) {
  if (!links.TopWindow() || !links.TopWindow()->nativeWindow.Hwnd()) return;
  Rect mapped = MapRectTo(links.TopWindow(), r);
  RedrawWindow(links.TopWindow()->nativeWindow.Hwnd(), &mapped, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
  links.TopWindow()->repaint.ForgetMergedBox();
}
