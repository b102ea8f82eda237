// Drag behaviours: bhv-drag moves an outline or a live image of its view inside one window and
// answers the offset of the drop; bhv-drag-and-drop moves an outline over the application's screen
// and hands a drag object to receive-drag-and-drop, drop targets show a highlight frame; bhv-grow
// rubber-bands a rect from an anchor. The application's mouse handlers call their start, action
// and release methods; the feedback is drawn with raster operations that a second drawing undoes.
// Drag behaviours hold the views they use as language objects (marked by the behaviour or the
// module) and look the window up at each use: a view destroyed during a drag counts as none.
#include <windows.h>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/point.h"
#include "graphics/rect.h"
#include "graphics/region.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/collector.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/drag_geometry.h"
#include "windows/input_hooks.h"
#include "windows/event.h"
#include "windows/sprite.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"

namespace {

// A start method records the point and draws the first feedback, each action moves it by the
// difference from lastPoint, and release removes it and ends the drag. Outlines, highlights and
// bands vanish only when drawn again exactly as before, so a region or rect may change only while
// its drawing is off the screen. With draw-on-drag, bhv-drag carries an image and a copy of the
// scene beneath it instead. Drag-and-drop shares DragAndDropActive and DropTarget with the two
// feedback methods that the module adds to obj-window.
constexpr int kOutlineWidth = 3;                             // the grey frame of a dragged region
constexpr int kHighlightWidth = 3;                           // a drop target's frame
constexpr RGBColor kHighlightColor = {0x7300, 0x7300, 0x7300};
// The whole range of 16-bit coordinates, which is also what ArgumentPoint can deliver.
constexpr Rect kNoLimit = {-32768, -32768, 32767, 32767};   // a mouse rect or size limit not given

// Filled by InternSymbols at the module's init, before the classes whose methods compare and look
// up these symbols are defined.
struct DragSymbols {
  Value drawOnDrag, dragAxis, dragConstraint, dragConstrained, hideSource, showForDrag, hideForDrag, unconstrained;
  Value anchor, offset, restriction, maxSize, mouseRect, drawingWindow, horizontal, vertical;
  Value diagonal, receiveDragAndDrop, dragFeedback, close, closeWhenDone;
};
DragSymbols symbols;

// A drag-and-drop is under way.
uint8_t DragAndDropActive = 0;
// The view showing the highlight frame, held through its object (marked by the module) so that a
// destroyed view counts as none.
Value DropTarget = NIL;

// Each test guards the next: only an object with a record is asked for its peer, only a pointer
// peer is taken as a native object, and only a window is cast to one. Callers must expect null at
// every use, also for a view that was there a moment ago.
ObjWindow* WindowOfObject(Value object) {
  if (!HasObjectRecord(object)) return nullptr;
  Value peer = GetObjectPeer(object);
  if (GetTag(peer) != TAG_POINTER) return nullptr;
  CppObject* native = CppObjectOf(peer);
  return native && native->IsObjWindow() ? static_cast<ObjWindow*>(native) : nullptr;
}

Point ArgumentPoint(Value x, Value y) { return SetPt(ValueToShort(x), ValueToShort(y)); }

// Any other value, NIL and :unconstrained included, leaves the axis free.
int16_t AxisOf(Value keyword) {
  if (keyword == symbols.horizontal) return kAxisHorizontal;
  if (keyword == symbols.vertical) return kAxisVertical;
  return keyword == symbols.diagonal ? kAxisDiagonal : kAxisFree;
}

// A property that is not found reads the same as one set to NIL, so callers test for NIL alone.
Value PropertyOr(CppObject* object, Value symbol) {
  Value v = object->SearchProperty(symbol);
  return v == NO_VALUE ? NIL : v;
}

// Sets the current DC's raster operation for the scope.
class RasterOperation {
 public:
  // Constructor and destructor both act on the current DC, so it must be the same at both. Declare
  // this after the PortSaver of a scope: it is then destroyed first, while that port is still
  // current.
  explicit RasterOperation(int operation) : previous_(SetROP2(CurrentDC(), operation)) {}
  ~RasterOperation() { SetROP2(CurrentDC(), previous_); }
  RasterOperation(const RasterOperation&) = delete;
  RasterOperation& operator=(const RasterOperation&) = delete;

 private:
  int previous_;
};

// Draws or, drawn again, removes a region's grey outline on the current port.
void ToggleOutline(HRGN region) {
  // The result is the inverse of screen XOR brush, which is its own undoing: with a brush byte of
  // 0x80, a screen byte of 0xC0 becomes 0xBF, and the second drawing gives 0xC0 back.
  RasterOperation operation(R2_NOTXORPEN);
  FrameRgn(CurrentDC(), region, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), kOutlineWidth, kOutlineWidth);
}

// Draws or removes a view's highlight frame.
void ToggleHighlight(ObjWindow* view) {
  PortSaver saver(view);
  ForeColorSaver colour(view);
  RasterOperation operation(R2_NOTXORPEN);
  view->PenSize(kHighlightWidth);
  view->RGBForeColor(kHighlightColor);
  // The frame follows the view's rect as it is now, so it is removed completely only if the view
  // has the same rect as when it was drawn.
  view->FrameRect(view->rect);
  view->PenSize(1);
}

// --- bhv-drag-and-drop ---

class BhvDragAndDrop : public ObjBehavior {
 public:
  bool IsBhvDragAndDrop() const override { return true; }
  void Destroy() override {
    DeleteRegion();
    ObjBehavior::Destroy();
  }
  void Mark() override {
    ObjBehavior::Mark();
    MarkValue(dragObject);
  }
  // The pointer is cleared as well, so start, release and Destroy may each call this in any order
  // without deleting a region twice.
  void DeleteRegion() {
    if (region) DeleteObject(region);
    region = nullptr;
  }

  // Owned by the behaviour from start-drag-c until release, the next start or Destroy. It is moved
  // along with the outline.
  HRGN region = nullptr;
  Point startPoint = {0, 0};
  Rect rect = {0, 0, 0, 0};  // the outline's bounds, desktop coordinates
  // Set by start and cleared by release; while it is 0, action and release do nothing.
  uint8_t started = 0;
  // Where the pointer was when the outline was last placed; the next move is measured from here.
  Point lastPoint = {0, 0};
  // Marked by the behaviour, since between start and release the language may hold no other
  // reference to it.
  Value dragObject = NIL;
};

// The desktop window, on which drag-and-drop draws; kernel error 49 before it is open.
ObjWindow* Desktop() {
  if (!SystemWindow) RaiseError(kErrNoWindow, NIL);
  return SystemWindow;
}

BhvDragAndDrop* DragAndDropSelf() { return SelfOfKind<BhvDragAndDrop>(&CppObject::IsBhvDragAndDrop); }

// The region value gives its native region up, so that the collector does not free it.
HRGN TakeRegion(Value region) {
  // From here on the caller owns the region and has to delete it.
  HRGN taken = ValueToRegion(region);
  PointerType::SetRawPointer(region, nullptr);
  return taken;
}

Value MethodDragAndDropStarted() { return Bool(DragAndDropSelf()->started != 0); }

Value MethodStartDragAndDrop(Value dragObject, Value x, Value y, Value region) {
  BhvDragAndDrop* self = DragAndDropSelf();
  // The coordinates are converted before the region is taken, so an error in the conversion would
  // leave the region with its language value.
  const Point start = ArgumentPoint(x, y);
  HRGN outline = TakeRegion(region);
  self->DeleteRegion();
  self->region = outline;
  self->dragObject = dragObject;
  self->startPoint = self->lastPoint = start;
  self->rect = GetRegionBounds(outline);
  {
    PortSaver saver(Desktop());
    ToggleOutline(outline);
  }
  // Set only after the outline is drawn: when Desktop raises its error, neither this flag nor
  // started has been changed.
  DragAndDropActive = 1;
  DropTarget = NIL;
  self->started = 1;
  return NO_VALUE;
}

Value MethodDragAndDropAction(Value x, Value y) {
  BhvDragAndDrop* self = DragAndDropSelf();
  const Point p = ArgumentPoint(x, y);
  // A move to the same point would only make the outline flicker and send drag-feedback for
  // nothing.
  if (!self->started || (p.h == self->lastPoint.h && p.v == self->lastPoint.v)) return NO_VALUE;
  {
    PortSaver saver(Desktop());
    // Removed at the old place, moved, drawn at the new one. From 100, 80 to 103, 78 the region
    // and its bounds move by 3 and -2.
    ToggleOutline(self->region);
    const int32_t dh = p.h - self->lastPoint.h, dv = p.v - self->lastPoint.v;
    OffsetRgn(self->region, dh, dv);
    OffsetRect(&self->rect, dh, dv);
    ToggleOutline(self->region);
  }
  // Stored before drag-feedback is sent: the outline is already at p, so an action that follows a
  // throw from the handler, or comes from within it, still measures from the right place.
  self->lastPoint = p;
  Send(self->boundInstance, symbols.dragFeedback, self->dragObject, MakeFixnum(p.h), MakeFixnum(p.v), END);
  return NO_VALUE;
}

// The drag is over: the drag object is closed and let go, and the behaviour closes when asked.
void EndDragAndDrop(BhvDragAndDrop* self) {
  // Cleared before any message is sent, so show-drag-feedback and hide-drag-feedback do nothing
  // during the close handlers.
  DragAndDropActive = 0;
  Value dragObject = self->dragObject;
  // The behaviour lets go of the object before close is sent and so never holds a closed one.
  self->dragObject = NIL;
  Send(dragObject, symbols.close, END);
  if (IsTrue(GetSymbolValueIn(self->boundInstance, symbols.closeWhenDone))) Send(self->boundInstance, symbols.close, END);
}

Value MethodDragAndDropRelease(Value x, Value y) {
  BhvDragAndDrop* self = DragAndDropSelf();
  if (!self->started) return NO_VALUE;
  const Point p = ArgumentPoint(x, y);
  {
    PortSaver saver(Desktop());
    // The behaviour's parent view is where the drag came from.
    ObjWindow* source = WindowOfObject(self->GetParent());
    // The window the drag came from is asked to look again at what lies under the pointer, now
    // that the drag is ending.
    if (source && source->links.TopWindow()) RequestMouseRecheck(source->links.TopWindow()->nativeWindow.Hwnd());
    // A second release, for instance out of the receive-drag-and-drop handler, returns at once
    // from here on.
    self->started = 0;
    ToggleOutline(self->region);
    // The outline is gone by now, but its bounds are still brought to the drop point, so rect ends
    // where the region would have been.
    OffsetRect(&self->rect, p.h - self->lastPoint.h, p.v - self->lastPoint.v);
    self->DeleteRegion();
  }
  Value dragObject = self->dragObject;
  // The receiver runs with DragAndDropActive still set, so a drop target can remove its highlight
  // from within it. A throw of any kind ends the drag in the same way and then goes on.
  try {
    CallFunction(GetBoundValue(symbols.receiveDragAndDrop), dragObject, MakeFixnum(p.h), MakeFixnum(p.v), END);
  } catch (...) {
    EndDragAndDrop(self);
    throw;
  }
  EndDragAndDrop(self);
  return NO_VALUE;
}

// --- bhv-drag ---

// The bit depth of the cache of the window's top-level window when it is a DIB section, else 0.
int16_t CacheDepth(const ObjWindow* window) {
  const ObjWindow* owner = window->links.TopWindow() ? window->links.TopWindow()->offscreen.Owner() : nullptr;
  if (!owner || !owner->offscreen.Drawing() || !owner->offscreen.Drawing()->bitmapInfo) return 0;
  return static_cast<int16_t>(owner->offscreen.Drawing()->bitmapInfo->bmiHeader.biBitCount);
}

class BhvDrag : public ObjBehavior {
 public:
  bool IsBhvDrag() const override { return true; }
  void Open() override {
    ObjBehavior::Open();
    drawOnDrag = IsTrue(PropertyOr(this, symbols.drawOnDrag));
    axis = AxisOf(PropertyOr(this, symbols.dragAxis));
    constrained = IsTrue(PropertyOr(this, symbols.dragConstrained));
    sourceView = GetParent();
    // A parent that is not a window counts as no source; MakeDragImages then copies the image from
    // the screen.
    if (!WindowOfObject(sourceView)) sourceView = NIL;
  }
  void Destroy() override {
    EndImages();
    if (region) DeleteObject(region);
    ObjBehavior::Destroy();
  }
  void Mark() override {
    ObjBehavior::Mark();
    MarkValue(sourceView);
    MarkValue(drawingWindow);
    MarkValue(savedFocus);
  }
  // Both pointers are cleared, so start, release and Destroy can all call this whether or not
  // images exist.
  void EndImages() {
    if (image) DeleteOffscreen(image);
    if (saveUnder) DeleteOffscreen(saveUnder);
    image = saveUnder = nullptr;
  }
  ObjWindow* Source() const { return WindowOfObject(sourceView); }
  int32_t Mode() const {
    ObjWindow* source = Source();
    return source ? source->GetTransferMode() : SRCCOPY;
  }
  // The drawing window current and clipped to its visible part, for the scope.
  struct Drawing {
    // The saver is initialised before the constructor's body runs, so the clip is set with the
    // window already current.
    explicit Drawing(ObjWindow* window) : saver(window) { window->ClipRect(GetVisibleRect(window)); }
    PortSaver saver;
  };
  // Puts the scene back into the cache under the image.
  void RestoreCache(ObjWindow* window) {
    // Changes only the cache, and only when there is one. Callers invalidate feedbackRect
    // afterwards to bring the repaired scene to the screen. saveUnder is used untested, so the
    // images must have been made.
    if (ObjWindow* owner = window->offscreen.Owner())
      if (window->offscreen.Root())
        CopyBits(saveUnder->hdc, nullptr, window->offscreen.Root()->hdc, imageRect,
                 window->MapRectTo(owner, feedbackRect), SRCCOPY);
  }

  // Owned by the behaviour. It arrives in desktop coordinates and is moved into those of the
  // drawing window at start.
  HRGN region = nullptr;
  Point startPoint = {0, 0};
  Rect limitRect = {0, 0, 0, 0};
  // The desktop's root rect in drawing-window coordinates; a release outside it answers NIL.
  Rect mouseRect = {0, 0, 0, 0};
  Rect imageRect = {0, 0, 0, 0};
  // Where the feedback is now, in drawing-window coordinates. It begins as homeRect, which stays
  // at the place of the start.
  Rect feedbackRect = {0, 0, 0, 0};
  uint8_t started = 0;
  uint8_t drawOnDrag = 0;
  uint8_t constrained = 0;
  Value sourceView = NIL;
  Value drawingWindow = NIL;  // NIL while no drag runs
  Value savedFocus = NIL;
  Rect homeRect = {0, 0, 0, 0};
  OffscreenPort* image = nullptr;
  OffscreenPort* saveUnder = nullptr;
  Point lastPoint = {0, 0};
  int16_t axis = kAxisFree;
  // Remembers that hide-for-drag was sent, so that release sends show-for-drag only to a source it
  // has hidden.
  uint8_t sourceHidden = 0;
};

BhvDrag* DragSelf() { return SelfOfKind<BhvDrag>(&CppObject::IsBhvDrag); }

// The drawing window of the drag under way; null when none runs.
ObjWindow* RunningDrag(BhvDrag* self) { return self->started ? WindowOfObject(self->drawingWindow) : nullptr; }

void DragTo(BhvDrag* self, ObjWindow* window, Point p) {
  p = ConstrainDragPoint(p, self->mouseRect, self->constrained, self->limitRect, self->axis, self->lastPoint);
  // Compared after the constraints: a pointer that moves only in a direction the drag may not take
  // causes no drawing.
  if (p.h == self->lastPoint.h && p.v == self->lastPoint.v) return;
  {
    BhvDrag::Drawing drawing(window);
    if (self->drawOnDrag) {
      // The sprite is described afresh for each move from the start position and the images;
      // MoveSprite answers the rect that the image covers now.
      const Sprite sprite = {self->image, self->saveUnder, self->homeRect, self->startPoint, self->Mode()};
      self->feedbackRect = MoveSprite(window, sprite, self->feedbackRect, p, self->lastPoint);
    } else {
      // The region must still be at the old place for the first toggle and at the new one for the
      // second.
      ToggleOutline(self->region);
      OffsetRgn(self->region, p.h - self->lastPoint.h, p.v - self->lastPoint.v);
      OffsetRect(&self->feedbackRect, p.h - self->lastPoint.h, p.v - self->lastPoint.v);
      ToggleOutline(self->region);
    }
  }
  self->lastPoint = p;
}

// The image of the source drawn alone (or the screen under the outline without one) and the scene
// under the outline with a source hidden for the drag left out.
void MakeDragImages(BhvDrag* self, ObjWindow* window) {
  const int16_t depth = CacheDepth(window);
  ObjWindow* source = self->Source();
  // The home rect moved to the origin: left 40, top 30, right 140, bottom 80 becomes 0, 0, 100,
  // 50. The images are addressed with it, the window with homeRect or feedbackRect.
  self->imageRect = MakeRect(0, 0, self->homeRect.right - self->homeRect.left, self->homeRect.bottom - self->homeRect.top);
  if (source) {
    self->image = MakeViewOffscreen(self->imageRect, depth, source);
    // The mask made here is the one that MethodDragPaint hands to CopyBits with the image.
    if (source->GetTransferMode() == 36) MakeOffscreenMask(self->image);
  } else {
    self->image = MakeViewOffscreen(self->homeRect, depth, nullptr);
    // The current DC is that of the drawing window, because the caller holds a Drawing around this
    // call.
    CopyBits(CurrentDC(), nullptr, self->image->hdc, self->homeRect, self->imageRect, SRCCOPY);
  }
  self->sourceHidden = 0;
  // Decided before hide-for-drag is sent, since the source may no longer be shown after it.
  const bool refresh = source && source->visibility.Shown();
  if (refresh) {
    if (IsTrue(GetSymbolValueIn(self->boundInstance, symbols.hideSource))) {
      self->sourceHidden = 1;
      // Taken before the source is hidden, which may move the focus; release gives it back.
      self->savedFocus = FocusView ? ValueOfPeer(FocusView) : NIL;
      Send(self->sourceView, symbols.hideForDrag, END);
    }
    // The handler of hide-for-drag may have destroyed the source, so it is looked up again. The
    // caches are refreshed now so that the scene taken below no longer contains it.
    if (ObjWindow* shown = self->Source()) RefreshOffscreens(shown->links.TopWindow());
  }
  // Only the visible part of the home rect decides which view covers the scene; that view is then
  // drawn into saveUnder over the full home rect.
  const Rect under = window->MapRectTo(SystemWindow, SectRect(self->homeRect, GetVisibleRect(window)));
  ObjWindow* covering = FindCoveringView(SystemWindow, under, false, nullptr);
  self->saveUnder = covering ? MakeViewOffscreen(window->MapRectTo(covering, self->homeRect), depth, covering)
                             : MakeViewOffscreen(self->homeRect, depth, nullptr);
  if (refresh) ProcessEvents(0x0140, 0);
}

Value MethodDragStarted() { return Bool(DragSelf()->started != 0); }

Value MethodStartDrag(Value x, Value y, Value region) {
  BhvDrag* self = DragSelf();
  const Point start = ArgumentPoint(x, y);
  // Resolved before the region is taken and the old images are dropped, so an error over the
  // drag-constraint leaves both as they were.
  ObjWindow* window = ValueToWindow(GetSymbolValueIn(self->boundInstance, symbols.dragConstraint));
  HRGN outline = TakeRegion(region);
  if (self->region) DeleteObject(self->region);
  self->EndImages();
  self->region = outline;
  self->startPoint = start;
  self->drawingWindow = ValueOfPeer(window);
  // Pending changes are brought in first, so that the images taken below show the window as it
  // should look.
  if (window->links.TopWindow() && window->links.TopWindow()->offscreen.Owner())
    RefreshOffscreens(window->links.TopWindow()->offscreen.Owner());
  else
    ProcessEvents(0x0140, 0);
  const Rect bounds = GetRegionBounds(outline);
  ObjWindow* desktop = Desktop();
  // The region comes in desktop coordinates. With bounds at left 300 that map to left 120 in the
  // window, the region is shifted by -180 to match.
  self->homeRect = desktop->MapRectTo(window, bounds);
  OffsetRgn(outline, self->homeRect.left - bounds.left, self->homeRect.top - bounds.top);
  // Needs homeRect in window coordinates, so it comes after the mapping.
  self->limitRect = DragLimitRect(window->GetContentBounds(), self->homeRect, start);
  self->mouseRect = desktop->MapRectTo(window, desktop->GetRootRect());
  {
    BhvDrag::Drawing drawing(window);
    if (self->drawOnDrag)
      MakeDragImages(self, window);
    else
      ToggleOutline(outline);
  }
  self->feedbackRect = self->homeRect;
  self->lastPoint = start;
  self->started = 1;
  // DragTo draws nothing for an unchanged point, so the image is moved one pixel to the right to
  // make it appear. The outline was already drawn above.
  if (self->drawOnDrag) DragTo(self, window, SetPt(start.h + 1, start.v));
  return NO_VALUE;
}

Value MethodDragAction(Value x, Value y) {
  BhvDrag* self = DragSelf();
  // Without a running drag, or once its window has been destroyed, the action does nothing.
  if (ObjWindow* window = RunningDrag(self)) DragTo(self, window, ArgumentPoint(x, y));
  return NO_VALUE;
}

Value MethodDragRelease(Value x, Value y) {
  BhvDrag* self = DragSelf();
  ObjWindow* window = RunningDrag(self);
  if (!window) return NIL;
  Point p = ArgumentPoint(x, y);
  {
    BhvDrag::Drawing drawing(window);
    // Cleared before anything is repaired or sent: MethodDragPaint then finds no running drag and
    // does not put the image back during the messages below.
    self->started = 0;
    if (self->drawOnDrag) {
      // The scene goes back into the cache before the source is shown, so that what the source
      // draws there is not overwritten by the older copy.
      self->RestoreCache(window);
      if (self->sourceHidden) {
        Send(self->sourceView, symbols.showForDrag, END);
        // Looked up only now, so a view destroyed during the drag does not get the focus back.
        if (ObjWindow* focus = WindowOfObject(self->savedFocus)) SetFocusView(focus);
      }
      window->InvalRect(self->feedbackRect, false);
      self->EndImages();
    } else {
      ToggleOutline(self->region);
    }
  }
  Value answer = NIL;
  // A release outside the mouse rect keeps the answer NIL, the same as when no drag runs.
  if (PointInRect(p.h, p.v, self->mouseRect)) {
    // The release point is held to the same limits as the moves. Started at 50, 40 and ending at
    // 80, 40 after them, the drag answers 30, 0.
    p = ConstrainDragPoint(p, self->mouseRect, self->constrained, self->limitRect, self->axis, self->lastPoint);
    OffsetRect(&self->feedbackRect, p.h - self->lastPoint.h, p.v - self->lastPoint.v);
    answer = PointToValue(static_cast<int16_t>(p.h - self->startPoint.h), static_cast<int16_t>(p.v - self->startPoint.v));
  }
  // The place the source came from is painted again too, since feedbackRect covers only the end of
  // the drag.
  if (self->drawOnDrag) window->InvalRect(self->homeRect, true);
  self->drawingWindow = NIL;
  self->savedFocus = NIL;
  DeleteObject(self->region);
  // Cleared so that neither the next start nor Destroy deletes the region again.
  self->region = nullptr;
  return answer;
}

// Takes the feedback off while the drag goes on. For an outline, drag-hide and drag-show must
// alternate, as both are the same toggle: a second hide would draw it again.
Value MethodDragHide() {
  BhvDrag* self = DragSelf();
  ObjWindow* window = RunningDrag(self);
  if (!window) return NO_VALUE;
  BhvDrag::Drawing drawing(window);
  if (self->drawOnDrag) {
    self->RestoreCache(window);
    window->InvalRect(self->feedbackRect, false);
  } else {
    ToggleOutline(self->region);
  }
  return NO_VALUE;
}

Value MethodDragShow() {
  BhvDrag* self = DragSelf();
  ObjWindow* window = RunningDrag(self);
  if (!window) return NO_VALUE;
  // What changed in the window since drag-hide must be in the cache before the scene under the
  // image is copied from it.
  if (self->drawOnDrag && window->offscreen.Owner() && window->offscreen.Root())
    RefreshOffscreens(window->offscreen.Owner());
  BhvDrag::Drawing drawing(window);
  if (!self->drawOnDrag) {
    ToggleOutline(self->region);
  } else if (window->offscreen.Owner() && window->offscreen.Root()) {
    // With a cache, the scene comes from it in the owner's coordinates; without one, it is read
    // from the window itself. The image is not drawn here.
    CopyBits(window->offscreen.Root()->hdc, nullptr, self->saveUnder->hdc,
             window->MapRectTo(window->offscreen.Owner(), self->feedbackRect), self->imageRect, SRCCOPY);
  } else {
    CopyBits(CurrentDC(), nullptr, self->saveUnder->hdc, self->feedbackRect, self->imageRect, SRCCOPY);
  }
  return NO_VALUE;
}

// Keeps the image on top when the drawing window paints.
Value MethodDragPaint() {
  BhvDrag* self = DragSelf();
  ObjWindow* window = RunningDrag(self);
  if (!window || !self->drawOnDrag) return NO_VALUE;
  GrafPort* port = CurrentDrawingPort();
  if (!port) return NO_VALUE;
  // The painter may have left a clip smaller than the image, which would cut it.
  port->ResetClip();
  Rect at = self->feedbackRect;
  // The port being painted can be another window than the drawing window; the rect is then mapped
  // into its coordinates. For a port that is no window it is used as it stands.
  if (port->IsObjWindow()) at = window->MapRectTo(static_cast<ObjWindow*>(port), at);
  CopyBits(self->image->hdc, self->image->mask, CurrentDC(), self->imageRect, at, self->Mode());
  return NO_VALUE;
}

Value MethodGetDragAxis() {
  switch (DragSelf()->axis) {
    case kAxisHorizontal:
      return symbols.horizontal;
    case kAxisVertical:
      return symbols.vertical;
    case kAxisDiagonal:
      return symbols.diagonal;
    // A free axis is answered as :unconstrained, and set-drag-axis turns that keyword back into a
    // free axis through AxisOf.
    default:
      return symbols.unconstrained;
  }
}

Value MethodSetDragAxis(Value keyword) {
  DragSelf()->axis = AxisOf(keyword);
  return NO_VALUE;
}

// The member pointer is a template argument, so each use in Init becomes a plain function of its
// own that can be registered as a primitive.
template <uint8_t BhvDrag::*flag>
Value GetFlag() {
  return Bool(DragSelf()->*flag != 0);
}

template <uint8_t BhvDrag::*flag>
Value SetFlag(Value on) {
  DragSelf()->*flag = IsTrue(on);
  return NO_VALUE;
}

// --- drop targets ---

Value MethodShowDragFeedback() {
  ObjWindow* view = ValueToWindow(CurrentSelf);
  // Toggling the view that already shows the frame would remove it.
  if (!DragAndDropActive || WindowOfObject(DropTarget) == view) return NO_VALUE;
  // The old target loses its frame before the new one gets it, so at most one view shows it. A
  // destroyed target is found as null and skipped.
  if (ObjWindow* previous = WindowOfObject(DropTarget)) ToggleHighlight(previous);
  ToggleHighlight(view);
  DropTarget = CurrentSelf;
  return NO_VALUE;
}

Value MethodHideDragFeedback() {
  ObjWindow* view = ValueToWindow(CurrentSelf);
  // Only the view that shows the frame may toggle it; in any other, the call would draw one.
  if (!DragAndDropActive || WindowOfObject(DropTarget) != view) return NO_VALUE;
  ToggleHighlight(view);
  DropTarget = NIL;
  return NO_VALUE;
}

// --- bhv-grow ---

class BhvGrow : public ObjBehavior {
 public:
  bool IsBhvGrow() const override { return true; }
  // Reads the grow's properties; the grown view is the parent, and the band is drawn in it unless
  // a drawing window is named.
  void Open() override {
    ObjBehavior::Open();
    grownView = GetParent();
    // Called for its check alone: a parent that is no window is found at open and not in the
    // middle of a grow.
    ValueToWindow(grownView);
    Value anchorValue = PropertyOr(this, symbols.anchor), offsetValue = PropertyOr(this, symbols.offset);
    Value limits = PropertyOr(this, symbols.maxSize), area = PropertyOr(this, symbols.mouseRect);
    frame.anchor = anchorValue == NIL ? SetPt(0, 0) : ValueToPoint(anchorValue);
    offset = offsetValue == NIL ? SetPt(0, 0) : ValueToPoint(offsetValue);
    frame.restriction = AxisOf(PropertyOr(this, symbols.restriction));
    // Without max-size, widths and heights from 0 to 32767 are allowed.
    frame.sizeLimits = limits == NIL ? MakeRect(0, 0, kNoLimit.right, kNoLimit.bottom) : ValueToRect(limits);
    frame.mouseArea = area == NIL ? kNoLimit : ValueToRect(area);
    drawingWindow = PropertyOr(this, symbols.drawingWindow);
    if (drawingWindow == NIL) drawingWindow = grownView;
    ValueToWindow(drawingWindow);
  }
  void Mark() override {
    ObjBehavior::Mark();
    MarkValue(grownView);
    MarkValue(drawingWindow);
  }

  // Draws the band of the current rect or, drawn again, removes it: a dotted frame inverting
  // what lies under it, in the drawing window cut to its port rect.
  void ToggleBand() {
    ObjWindow* grown = ValueToWindow(grownView);
    ObjWindow* window = ValueToWindow(drawingWindow);
    PortSaver saver(window);
    RasterOperation operation(R2_XORPEN);
    // The whole pen is kept and put back, and ApplyPen is needed after each change to bring it
    // into force.
    const LOGPEN saved = window->pen;
    // XOR with white inverts: a screen byte of 0x30 becomes 0xCF and, drawn again, 0x30.
    window->pen = {PS_DOT, {1, 1}, RGB(255, 255, 255)};
    window->ApplyPen();
    window->ClipRect(window->rect);
    // currentRect is in the grown view's coordinates, while the band may be drawn in another
    // window.
    window->FrameRect(grown->MapRectTo(window, currentRect));
    window->pen = saved;
    window->ApplyPen();
  }

  uint8_t started = 0;
  Value grownView = NIL;
  Value drawingWindow = NIL;
  GrowFrame frame = {};
  Point offset = {0, 0};
  Rect currentRect = {0, 0, 0, 0};  // grown-view coordinates
  Point lastPoint = {0, 0};
};

BhvGrow* GrowSelf() { return SelfOfKind<BhvGrow>(&CppObject::IsBhvGrow); }

Value MethodGrowStarted() { return Bool(GrowSelf()->started != 0); }

Value MethodStartGrow(Value x, Value y) {
  BhvGrow* self = GrowSelf();
  const Point p = ArgumentPoint(x, y);
  // The offset is added to the pointer here and in each action: a pointer at 98, 47 with offset 2,
  // 3 gives the corner 100, 50, and with the anchor at 0, 0 a band of 100 by 50.
  self->frame.start = SetPt(p.h + self->offset.h, p.v + self->offset.v);
  self->currentRect = Pt2Rect(self->frame.anchor, self->frame.start);
  self->lastPoint = self->frame.start;
  self->ToggleBand();
  self->started = 1;
  return NO_VALUE;
}

Value MethodGrowAction(Value x, Value y) {
  BhvGrow* self = GrowSelf();
  const Point mouse = ArgumentPoint(x, y);
  const Point p = GrowCorner(self->frame, SetPt(mouse.h + self->offset.h, mouse.v + self->offset.v), self->lastPoint);
  // Compared after GrowCorner has applied the limits, so a pointer beyond them does not make the
  // band flicker.
  if (p.h == self->lastPoint.h && p.v == self->lastPoint.v) return NO_VALUE;
  // The old band is removed while currentRect still describes it; changing the rect first would
  // leave it on the screen.
  self->ToggleBand();
  self->currentRect = Pt2Rect(self->frame.anchor, p);
  self->ToggleBand();
  self->lastPoint = p;
  return NO_VALUE;
}

// The release point is not used: the answer is the rect of the last action, or of the start when
// there was none.
Value MethodGrowRelease(Value, Value) {
  BhvGrow* self = GrowSelf();
  self->started = 0;
  self->ToggleBand();
  return RectToValue(self->currentRect);
}

// --- module ---

class DragModule : public Module {
 public:
  DragModule() : Module("Interfac/Drag") {}
  void Init() override {
    Module::Init();
    InternSymbols();
    DragAndDropActive = 0;
    DropTarget = NIL;
    // The base class must already be defined when this init runs, as must obj-window, which is
    // looked up further down.
    Value behavior = GetSymbolValue(InternSymbol("obj-behavior"));
    Value drag = DefineClass("bhv-drag", CreatePeer<BhvDrag>, behavior);
    DefineClassPrimitive0(drag, "drag-started?", MethodDragStarted);
    DefineClassPrimitive3(drag, "start-drag-c", MethodStartDrag);
    DefineClassPrimitive2(drag, "drag-action-c", MethodDragAction);
    DefineClassPrimitive0(drag, "drag-hide", MethodDragHide);
    DefineClassPrimitive0(drag, "drag-show", MethodDragShow);
    DefineClassPrimitive2(drag, "drag-release-c", MethodDragRelease);
    DefineClassPrimitive0(drag, "paint", MethodDragPaint);
    DefineClassPrimitive0(drag, "get-drag-axis", MethodGetDragAxis);
    DefineClassPrimitive1(drag, "set-drag-axis", MethodSetDragAxis);
    DefineClassPrimitive0(drag, "get-draw-on-drag?", GetFlag<&BhvDrag::drawOnDrag>);
    DefineClassPrimitive1(drag, "set-draw-on-drag?", SetFlag<&BhvDrag::drawOnDrag>);
    DefineClassPrimitive0(drag, "get-drag-constrained?", GetFlag<&BhvDrag::constrained>);
    DefineClassPrimitive1(drag, "set-drag-constrained?", SetFlag<&BhvDrag::constrained>);
    Value dragAndDrop = DefineClass("bhv-drag-and-drop", CreatePeer<BhvDragAndDrop>, behavior);
    DefineClassPrimitive0(dragAndDrop, "drag-started?", MethodDragAndDropStarted);
    DefineClassPrimitive4(dragAndDrop, "start-drag-c", MethodStartDragAndDrop);
    DefineClassPrimitive2(dragAndDrop, "drag-action-c", MethodDragAndDropAction);
    DefineClassPrimitive2(dragAndDrop, "drag-release-c", MethodDragAndDropRelease);
    Value grow = DefineClass("bhv-grow", CreatePeer<BhvGrow>, behavior);
    DefineClassPrimitive0(grow, "grow-started?", MethodGrowStarted);
    DefineClassPrimitive2(grow, "start-grow-c", MethodStartGrow);
    DefineClassPrimitive2(grow, "grow-action-c", MethodGrowAction);
    DefineClassPrimitive2(grow, "grow-release-c", MethodGrowRelease);
    Value window = GetSymbolValue(InternSymbol("obj-window"));
    // Defined on obj-window itself, so any view can serve as a drop target without a behaviour of
    // its own.
    DefineClassPrimitive0(window, "show-drag-feedback", MethodShowDragFeedback);
    DefineClassPrimitive0(window, "hide-drag-feedback", MethodHideDragFeedback);
  }
  void MarkRoots() override { MarkValue(DropTarget); }

 private:
  static void InternSymbols() {
    DragSymbols& s = symbols;
    s.drawOnDrag = InternSymbol("draw-on-drag?");
    s.dragAxis = InternSymbol("drag-axis");
    s.dragConstraint = InternSymbol("drag-constraint");
    s.dragConstrained = InternSymbol("drag-constrained?");
    s.hideSource = InternSymbol("hide-source?");
    s.showForDrag = InternSymbol("show-for-drag");
    s.hideForDrag = InternSymbol("hide-for-drag");
    s.unconstrained = InternKeyword(":unconstrained");
    s.anchor = InternSymbol("anchor");
    s.offset = InternSymbol("offset");
    s.restriction = InternSymbol("restriction");
    s.maxSize = InternSymbol("max-size");
    s.mouseRect = InternSymbol("mouse-rect");
    s.drawingWindow = InternSymbol("drawing-window");
    s.horizontal = InternKeyword(":horizontal");
    s.vertical = InternKeyword(":vertical");
    s.diagonal = InternKeyword(":diagonal");
    s.receiveDragAndDrop = InternSymbol("receive-drag-and-drop");
    s.dragFeedback = InternSymbol("drag-feedback");
    s.close = InternSymbol("close");
    s.closeWhenDone = InternSymbol("close-when-done?");
  }
};
DragModule module;

}  // namespace

Module& InterfacDragModule = module;
