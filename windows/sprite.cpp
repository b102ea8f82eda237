// Sprites: the move of an image over a view with its save-under, and animate-rect, which moves a
// rect's image along a path frame by frame until the path ends or a click stops it.
#include "windows/sprite.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/sprite_geometry.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "windows/scroll.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"

namespace {

using OffscreenOwner = std::unique_ptr<OffscreenPort, void (*)(OffscreenPort*)>;

bool NoPosition(Point p) { return static_cast<int16_t>(p.h) == kNoPosition && static_cast<int16_t>(p.v) == kNoPosition; }

int32_t Width(const Rect& r) { return r.right - r.left; }
int32_t Height(const Rect& r) { return r.bottom - r.top; }

// Where a sprite is drawn: the view's cache, with rects mapped into its owner, else the current
// DC in view coordinates.
class SpriteTarget {
 public:
  SpriteTarget(ObjWindow* view, const Sprite& sprite)
      : view_(view),
        sprite_(sprite),
        owner_(view->offscreen.Owner() && view->offscreen.Root() ? view->offscreen.Owner() : nullptr),
        dc_(owner_ ? view->offscreen.Root()->hdc : CurrentDC()),
        local_(MakeRect(0, 0, Width(sprite.home), Height(sprite.home))) {}
  bool Cached() const { return owner_ != nullptr; }
  Rect Place(const Rect& r) const { return owner_ ? view_->MapRectTo(owner_, r) : r; }
  void Restore(const Rect& at) const { CopyBits(sprite_.saveUnder->hdc, nullptr, dc_, local_, Place(at), SRCCOPY); }
  void Save(const Rect& at) const { CopyBits(dc_, nullptr, sprite_.saveUnder->hdc, Place(at), local_, SRCCOPY); }
  // A strip of the save-under back onto the view, or a strip of the view into the save-under.
  void RestorePart(const SpriteStrip& s) const { CopyBits(sprite_.saveUnder->hdc, nullptr, dc_, s.local, s.view, SRCCOPY); }
  void SavePart(const SpriteStrip& s) const { CopyBits(dc_, nullptr, sprite_.saveUnder->hdc, s.view, s.local, SRCCOPY); }
  void ScrollSaveUnder(int32_t dx, int32_t dy) const { ScrollRect(sprite_.saveUnder->hdc, dx, dy, local_); }
  void Draw(const Rect& at) const {
    CopyBits(sprite_.image->hdc, sprite_.image->mask, dc_, local_, Place(at), sprite_.mode);
  }
  // Copies what the cache holds of r to the screen.
  void Show(const Rect& r) const {
    view_->ResetClip();
    CopyBits(dc_, nullptr, CurrentDC(), Place(r), r, SRCCOPY);
  }

 private:
  ObjWindow* view_;
  const Sprite& sprite_;
  ObjWindow* owner_;
  HDC dc_;
  Rect local_;
};

// The sprite leaves `current` and is drawn at `next`.
Rect Jump(const SpriteTarget& target, const Rect& current, const Rect& next) {
  target.Restore(current);
  target.Save(next);
  target.Draw(next);
  return next;
}

// A move no larger than the sprite straight on the screen: only the strips it uncovers come back
// and only those it newly covers are saved, the save-under scrolling along in place.
Rect SmallMove(const SpriteTarget& target, const Rect& current, int32_t dx, int32_t dy) {
  const SpriteStrips strips = SmallMoveStrips(current, dx, dy);
  target.RestorePart(strips.restoreColumn);
  target.RestorePart(strips.restoreRow);
  target.ScrollSaveUnder(-dx, -dy);
  target.SavePart(strips.saveColumn);
  target.SavePart(strips.saveRow);
  const Rect next = OffsetRectBy(current, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
  target.Draw(next);
  return next;
}

// --- animate-rect ---

// The bit depth of the view's cache when it is a DIB section, else 0 (the screen's).
int16_t CacheDepth(const ObjWindow* view) {
  const ObjWindow* owner = view->offscreen.Owner();
  if (!owner || !owner->offscreen.Drawing() || !owner->offscreen.Drawing()->bitmapInfo) return 0;
  return static_cast<int16_t>(owner->offscreen.Drawing()->bitmapInfo->bmiHeader.biBitCount);
}

// The scene under the rect: the view that covers it opaquely drawn alone, else blank. A visible
// source window is hidden meanwhile, so that it is not in the scene. A cached covering view is
// drawn from its cache, which holds the source: the caches draw the source's place again without
// it first, and once more with it at their next refresh.
OffscreenPort* SceneUnder(ObjWindow* view, const Rect& r, ObjWindow* source, int16_t depth) {
  const Rect searched = source ? source->MapRectTo(SystemWindow, GetVisibleRect(source)) : view->MapRectTo(SystemWindow, r);
  struct Hidden {
    ObjWindow* window;
    ~Hidden() {
      if (!window) return;
      window->visibility.SetShown(true);
      AddOffscreenDirtyRect(window, window->rect, nullptr, false);
    }
  } hidden{source && source->visibility.Shown() ? source : nullptr};
  if (hidden.window) {
    source->visibility.SetShown(false);
    AddOffscreenDirtyRect(source, source->rect, nullptr, false);
  }
  ObjWindow* covering = FindCoveringView(SystemWindow, searched, false, nullptr);
  if (!covering) return MakeViewOffscreen(r, depth, nullptr);
  if (hidden.window && covering->offscreen.Owner() && covering->links.TopWindow()) RefreshOffscreens(covering->links.TopWindow());
  return MakeViewOffscreen(view->MapRectTo(covering, r), depth, covering);
}

// The visible part of the view less the front siblings of the source that hide it opaquely.
void ClipAnimation(ObjWindow* view, ObjWindow* source) {
  if (!source) return view->ClipRect(GetVisibleRect(view));
  const Rect visible = GetVisibleRect(view);
  HRGN clip = CreateRectRgn(visible.left, visible.top, visible.right, visible.bottom);
  if (source->links.Parent())
    for (ObjWindow* sibling = source->links.Parent()->links.FirstChild(); sibling && sibling != source; sibling = sibling->links.NextSibling()) {
      if (!sibling->visibility.Shown() || !sibling->IsOpaquePainting()) continue;
      const Rect r = sibling->MapRectTo(view, sibling->rect);
      HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
      CombineRgn(clip, clip, part, RGN_DIFF);
      DeleteObject(part);
    }
  view->ClipRegion(clip);
}

// Takes the button messages of the queue while waiting; true, with the click point, when a left
// press lands in the moving rect or in one of the windows of the stop list.
bool ClickStops(ObjWindow* view, const Rect& current, Value stop, Point* click) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    if (msg.message != WM_LBUTTONDOWN) continue;
    POINT p = {static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
    MapWindowPoints(msg.hwnd, view->nativeWindow.Hwnd(), &p, 1);
    *click = SetPt(p.x, p.y);
    if (PointInRect(p.x, p.y, current)) return true;
    for (Value l = stop; IsPair(l); l = Cdr(l)) {
      ObjWindow* window = ValueToWindow(Car(l));
      const Point q = view->MapPointTo(window, *click);
      if (PointInRect(q.h, q.v, window->rect)) return true;
    }
  }
  return false;
}

Value AnimateRect(ObjWindow* view, const Rect& r, Value path, int16_t step, uint16_t ticks, int32_t mode,
                  ObjWindow* source, Value stop) {
  const int16_t depth = CacheDepth(view);
  if (view->offscreen.Owner() && view->offscreen.Root())
    CopyBits(CurrentDC(), nullptr, view->offscreen.Root()->hdc, view->rect,
             view->MapRectTo(view->offscreen.Owner(), view->rect), SRCCOPY);
  OffscreenOwner image(source ? MakeViewOffscreen(view->MapRectTo(source, r), depth, source)
                              : MakeViewOffscreen(r, depth, nullptr),
                       DeleteOffscreen);
  if (!source) CopyBits(CurrentDC(), nullptr, image->hdc, r, MakeRect(0, 0, Width(r), Height(r)), SRCCOPY);
  if (mode == 36) MakeOffscreenMask(image.get());
  OffscreenOwner saveUnder(SceneUnder(view, r, source, depth), DeleteOffscreen);
  const Sprite sprite = {image.get(), saveUnder.get(), r, {0, 0}, mode};
  Rect current = r;
  uint32_t deadline = GetTickCount();
  ClipAnimation(view, source);
  bool stopped = false;
  Point click = {0, 0};
  if (IsPair(path)) {
    Point from = ValueToPoint(Car(path));
    for (Value l = Cdr(path); IsPair(l) && !stopped; l = Cdr(l)) {
      const Point to = ValueToPoint(Car(l));
      Sprite segment = sprite;
      segment.anchor = from;
      Point last = from;
      for (const Point& position : PathSteps(from, to, step)) {
        deadline += static_cast<uint16_t>(ticks * 50 / 3);
        current = MoveSprite(view, segment, current, position, last);
        last = position;
        while (static_cast<int32_t>(GetTickCount() - deadline) < 0)
          if (stop != NIL && ClickStops(view, current, stop, &click)) {
            stopped = true;
            break;
          }
        if (stopped) break;
      }
      from = to;
    }
  }
  image.reset();
  saveUnder.reset();
  view->InvalRect(r);
  view->InvalRect(current);
  if (!stopped) return NIL;
  Value elements[] = {PointToValue(click), MakeFixnum(current.left), MakeFixnum(current.top), MakeFixnum(current.right),
                      MakeFixnum(current.bottom), END};
  return MakeList(elements);
}

}  // namespace

// --- native operations ---

Rect MoveSprite(ObjWindow* view, const Sprite& sprite, const Rect& current, Point position, Point previous) {
  const SpriteTarget target(view, sprite);
  Rect next;
  if (NoPosition(position)) {
    next = Jump(target, current, sprite.home);
  } else if (NoPosition(previous)) {
    next = Jump(target, current,
                OffsetRectBy(current, static_cast<int16_t>(position.h - sprite.anchor.h),
                             static_cast<int16_t>(position.v - sprite.anchor.v)));
  } else {
    const int32_t dx = position.h - previous.h, dy = position.v - previous.v;
    if (target.Cached() || sprite.mode != SRCCOPY || std::abs(dx) > Width(sprite.home) || std::abs(dy) > Height(sprite.home))
      next = Jump(target, current, OffsetRectBy(current, static_cast<int16_t>(dx), static_cast<int16_t>(dy)));
    else
      next = SmallMove(target, current, dx, dy);
  }
  if (target.Cached()) target.Show(UnionRects(current, next));
  return next;
}

// --- primitives ---

Value MethodAnimateRect(Value rect, Value path, Value step, Value ticks, Value mode, Value source, Value stop) {
  ObjWindow* view = ValueToWindow(CurrentSelf);
  ObjWindow* sourceWindow = ValueToWindowOrNull(source);
  if (sourceWindow && !sourceWindow->nativeWindow.Hwnd()) RaiseError(kErrNoNativePeer, source);
  return AnimateRect(view, ValueToRect(rect), path, ValueToShort(step), static_cast<uint16_t>(ValueToShort(ticks)),
                     ValueToLong(mode), sourceWindow, stop);
}
