// The module KLW_TextClone: clone text views, which draw the lines of another text view at their own
// scroll position and pass their mouse input on to it, and the class Clone-Text-Window.
#include "text/text_clone.h"

#include <algorithm>

#include "graphics/clipping.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/pointer_type.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/input_hooks.h"
#include "windows/scroll.h"
#include "windows/update_pipeline.h"

namespace {

Value cloneClass = NIL;
Value cloningWindowSymbol = NIL;

// The plain text view behind a value, or null.
ObjPlainText* PlainTextOf(Value object) {
  if (!HasObjectRecord(object)) return nullptr;
  Value peer = GetObjectPeer(object);
  CppObject* native = GetTag(peer) == TAG_POINTER ? CppObjectOf(peer) : nullptr;
  return native && native->IsObjPlainText() ? static_cast<ObjPlainText*>(native) : nullptr;
}

// The target does not scroll itself for a point of the clone, which shows other lines than it may:
// its automatic scrolling is off for the scope, and back after it unless a handler destroyed it.
class AutoScrollPause {
 public:
  explicit AutoScrollPause(ObjPlainText* target) : target_(target), saved_(target->autoScroll) {
    target->autoScroll = false;
  }
  ~AutoScrollPause() {
    if (ObjWindow* target = target_.Get()) static_cast<ObjPlainText*>(target)->autoScroll = saved_;
  }
  AutoScrollPause(const AutoScrollPause&) = delete;
  AutoScrollPause& operator=(const AutoScrollPause&) = delete;

 private:
  WindowRef target_;
  bool saved_;
};

// The clone's point in the target's coordinates: moved by the difference of their scroll positions.
int32_t ToTarget(int32_t coordinate, int64_t cloneScroll, int64_t targetScroll) {
  return static_cast<int32_t>(coordinate + cloneScroll - targetScroll);
}

}  // namespace

// --- life cycle ---

void CloneTextWindow::Mark() {
  ObjWindow::Mark();
  MarkValue(targetObject);
}

void CloneTextWindow::Open() {
  if (links.TopWindow()) return;  // opened once
  ObjWindow::Open();
  Value object = SearchProperty(cloningWindowSymbol);
  ObjPlainText* text = PlainTextOf(object);
  if (!text || !links.TopWindow()) return;
  target = text;
  targetObject = object;
  nextClone = text->firstClone;
  text->firstClone = this;
}

ObjPlainText* CloneTextWindow::Target() const {
  return target && PlainTextOf(targetObject) == target ? target : nullptr;
}

ObjPlainText* CloneTextWindow::OpenTarget() const {
  ObjPlainText* text = Target();
  return text && text->buffer.IsOpen() ? text : nullptr;
}

void CloneTextWindow::Unlink() {
  if (ObjPlainText* text = Target()) {
    for (CloneTextWindow** link = &text->firstClone; *link; link = &(*link)->nextClone) {
      if (*link == this) {
        *link = nextClone;
        break;
      }
    }
  }
  target = nullptr;
  targetObject = NIL;
  nextClone = nullptr;
}

void CloneTextWindow::DestroyC() {
  WindowRef self(this);
  if (FocusView == this) SetFocusView(nullptr);
  if (!self.Get()) return;
  Unlink();
  ObjWindow::DestroyC();
}

bool ReleaseFocusAndClones(ObjPlainText* text, HeldThrow& held) {
  WindowRef self(text);
  held.Run([text] {
    if (FocusView == text) SetFocusView(nullptr);
  });
  if (!self.Get()) return false;
  while (CloneTextWindow* clone = text->firstClone) {
    held.Run([clone] { clone->Close(); });
    if (!self.Get()) return false;
    if (text->firstClone == clone) clone->Unlink();
  }
  return true;
}

// --- painting ---

// The target's own caret is placed again once its scroll position is back: drawing placed it for
// the clone's. Drawing a styled target asks its linked objects, whose handlers may destroy either.
void CloneTextWindow::Paint() {
  ObjPlainText* text = OpenTarget();
  if (!text) return;
  const ViewAlive self(this), target(text);
  const PaintRequest* request = CurrentPaintRequest;
  {
    ScrollLend lent(text, this);
    Rect r = GetVisibleViewRect(this);
    if (text->SumLineHeights(0, text->lines.Count() - 1) < r.bottom - r.top) r.left = r.top = 0;
    if (request) r = SectRect(r, request->rect);
    SectClipRect(r);
    PortState outer = CurrentPortState;
    PortSaver saver;
    // The target draws into the clone's DC with the clone's origin; the saver puts the state back
    // as it was, without ending any drawing on the target.
    struct TargetAsPort {
      explicit TargetAsPort(ObjPlainText* text, const PortState& outer) {
        CurrentPortState.port = text;
        CurrentPortState.renderPort = outer.renderPort;
        CurrentPortState.dcOwner = outer.dcOwner;
      }
      ~TargetAsPort() { CurrentPortState.port = CurrentPortState.renderPort = CurrentPortState.dcOwner = nullptr; }
    } port(text, outer);
    text->DrawRange(r, rects.ViewRect().bottom, rects.ViewRect());
  }
  self.Check();
  target.Check();
  text->PlaceCaret();
  if (request && request->stop)
    ClipToView(this, request->rect, request->stop, false, false);
  else
    ResetClip();
}

void InvalidateClones(ObjPlainText* text, const Rect& r) {
  for (CloneTextWindow* clone = text->firstClone; clone; clone = clone->nextClone) {
    int32_t dh = static_cast<int32_t>(static_cast<int64_t>(text->scroll.H()) - clone->scroll.H());
    int32_t dv = static_cast<int32_t>(static_cast<int64_t>(text->scroll.V()) - clone->scroll.V());
    Rect moved = MakeRect(r.left + dh, r.top + dv, r.right + dh, r.bottom + dv);
    clone->InvalRect(SectRect(moved, clone->rects.ViewRect()), true);
  }
}

// The walk takes the next clone before a clone scrolls, whose handlers may close clones or edit the
// text, and ends when the next one is gone or shows another text.
void KeepClonesWithinText(ObjPlainText* text) {
  if (!text->lineUpdate || !text->firstClone) return;
  const ViewAlive alive(text);
  const auto height = [text] { return text->SumLineHeights(0, static_cast<int64_t>(text->lines.Count()) - 1); };
  int64_t total = height();
  for (CloneTextWindow* clone = text->firstClone; clone;) {
    WindowRef next(clone->nextClone);
    const Rect& shown = clone->rects.ViewRect();
    const int64_t limit = std::max<int64_t>(total - (shown.bottom - shown.top), 0);
    if (clone->scroll.V() > limit) {
      {
        PortSaver port(clone);
        clone->Scroll(0, static_cast<int32_t>(limit - clone->scroll.V()), true);
      }
      alive.Check();
      total = height();
    }
    clone = static_cast<CloneTextWindow*>(next.Get());
    if (clone && clone->Target() != text) return;
  }
}

// --- the mouse ---

void CloneTextWindow::MouseDownC(int32_t x, int32_t y) {
  ObjPlainText* text = OpenTarget();
  if (!text) return;
  if (IsDoubleClickOn(this)) return text->SelectWord();
  text->MouseDownC(ToTarget(x, scroll.H(), text->scroll.H()), ToTarget(y, scroll.V(), text->scroll.V()));
}

void CloneTextWindow::MouseDragC(int32_t x, int32_t y) {
  ObjPlainText* text = OpenTarget();
  if (!text) return;
  AutoScrollPause pause(text);
  text->MouseDragC(ToTarget(x, scroll.H(), text->scroll.H()), ToTarget(y, scroll.V(), text->scroll.V()));
}

void CloneTextWindow::MouseUpC(int32_t x, int32_t y) {
  ObjPlainText* text = OpenTarget();
  if (!text) return;
  AutoScrollPause pause(text);
  text->MouseUpC(ToTarget(x, scroll.H(), text->scroll.H()), ToTarget(y, scroll.V(), text->scroll.V()));
}

// --- primitives ---

namespace {

Value MethodGetCloningWindow() {
  ObjPlainText* text = SelfOfKind<CloneTextWindow>(&CppObject::IsCloneTextWindow, kErrNoNativePeer)->Target();
  return text ? text->boundInstance : NIL;
}

class TextCloneModule : public Module {
 public:
  TextCloneModule() : Module("Interfac/KLW_TextClone") {}
  void Init() override {
    Module::Init();
    cloningWindowSymbol = InternSymbol("cloning-window");
    cloneClass = DefineClass("Clone-Text-Window", CreatePeer<CloneTextWindow>,
                             GetSymbolValue(InternSymbol("obj-window")));
    DefineClassPrimitive0(cloneClass, "get-cloning-window", MethodGetCloningWindow);
  }
  void MarkRoots() override {
    MarkValue(cloneClass);
    MarkValue(cloningWindowSymbol);
  }
};

TextCloneModule module;

}  // namespace

Module& InterfacKLWTextCloneModule = module;
