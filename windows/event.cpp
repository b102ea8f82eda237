// The message pump, the sending of events to language objects, the tie between native windows and
// their window objects, the activation of view trees, the keyboard focus, and the event module.
#include "windows/event.h"

#include <cstdarg>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/native_send.h"
#include "kernel/number.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "windows/dde_server.h"
#include "windows/frame_window.h"
#include "windows/input_hooks.h"
#include "windows/key_equivalents.h"
#include "windows/queue_status.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"
#include "windows/window_procs.h"

ObjWindow* FocusView = nullptr;
uint8_t BlockAltKey = 0;
EventSelectors eventSelectors;

namespace {

constexpr UINT kDdeFirst = 0x03E0;  // WM_DDE_FIRST ... WM_DDE_LAST
constexpr UINT kDdeLast = 0x03E8;
constexpr UINT kWaveFirst = 0x03BB;  // MM_WOM_OPEN ... MM_WIM_DATA
constexpr UINT kWaveLast = 0x03C0;
constexpr uint64_t kLongestTimer = USER_TIMER_MAXIMUM;
constexpr int kPaintsOfOneWindowInAPass = 4;  // beyond what drawing in stages needs
const char kWindowProperty[] = "KavrelObjectHI";

MSG pumpMessage;

struct Range {
  UINT first, last;
};

// Peeking dispatches messages sent from other threads, so it delivers what their callbacks parked.
bool PeekRange(MSG* message, Range r) {
  return CallWin32([&] { return PeekMessageA(message, nullptr, r.first, r.last, PM_REMOVE); }) != 0;
}

// At most the ranges of the whole mask.
constexpr int kMostRanges = 17;

struct RangeWalk {
  Range ranges[kMostRanges];
  int count = 0;
  void Add(std::initializer_list<Range> list) {
    for (Range r : list) ranges[count++] = r;
  }
};

// The ranges a mask selects, in the order they are tried. While a key waits, the paint comes after
// the keys: a burst of keys is taken whole and the window then repaints once, as a native edit
// control does, instead of once for every key.
RangeWalk RangesOf(uint16_t mask, bool keysFirst) {
  RangeWalk walk;
  const bool update = (mask & kUpdateEvents) != 0;
  if (mask & kActivateEvents)
    walk.Add({{WM_ACTIVATE, WM_ENABLE}, {WM_MOUSEACTIVATE, WM_CHILDACTIVATE}, {WM_NCACTIVATE, WM_NCACTIVATE},
              {WM_MDIACTIVATE, WM_MDIACTIVATE}});
  if (update && !keysFirst) walk.Add({{WM_PAINT, WM_PAINT}});
  if (update) walk.Add({{WM_NCPAINT, WM_NCPAINT}, {WM_ERASEBKGND, WM_ERASEBKGND}});
  if (mask & kMouseEvents) walk.Add({{WM_MOUSEMOVE, WM_MBUTTONDBLCLK}, {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK}});
  if (mask & kKeyEvents) walk.Add({{WM_KEYDOWN, kKeyLast}});
  if (update && keysFirst) walk.Add({{WM_PAINT, WM_PAINT}});
  if (mask == kHighLevelEvents) walk.Add({{kDdeFirst, kDdeLast}, {0, WM_NCMOUSEMOVE}});
  walk.Add({{WM_TIMER, WM_TIMER}, {WM_ENTERIDLE, WM_ENTERIDLE}, {kWaveFirst, kWaveLast}});
  if (mask == kEveryEvent) walk.Add({{0, 0}});
  if (mask & kActivateEvents) walk.Add({{kRebuildOrderMessage, kRebuildOrderMessage}});
  return walk;
}

// A client mouse message of a view that leaves the mouse to its parent goes to the parent's
// native window, its point moved into the parent's coordinates.
void ReaddressMouseMessage(MSG* message) {
  if (message->message < WM_MOUSEMOVE || message->message > WM_MBUTTONDBLCLK) return;
  ObjWindow* view = GetHwndWindow(message->hwnd);
  if (!view || view->HandlesMouse()) return;
  HWND parent = GetParent(message->hwnd);
  if (!parent) return;
  POINT p = {static_cast<int16_t>(LOWORD(message->lParam)), static_cast<int16_t>(HIWORD(message->lParam))};
  MapWindowPoints(message->hwnd, parent, &p, 1);
  message->lParam = MAKELPARAM(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
  message->hwnd = parent;
}

void SendToView(ObjWindow* view, Value selector) {
  if (Value object = ValueOfPeer(view); object != NIL) SendEvent(object, selector, END);
}

}  // namespace

// --- the pump ---

// Ranges are tried in a fixed order, one message at a time, so that a caller asking for some
// kinds of events leaves the others queued; a range that the queue's status shows empty is
// skipped. The last one is peeked however empty the queue looks: a peek takes the messages sent
// from other threads and lets the system turn its pending input into messages.
bool PeekEvent(MSG* message, uint16_t mask) {
  QueueStatus queue;
  const RangeWalk walk = RangesOf(mask, (mask & kKeyEvents) && queue.KeysWaiting());
  bool peeked = false;
  for (int i = 0; i < walk.count; i++) {
    const Range r = walk.ranges[i];
    if (!queue.MayHold(r.first, r.last) && (peeked || i + 1 < walk.count)) continue;
    peeked = true;
    if (PeekRange(message, r)) return true;
  }
  return false;
}

void DispatchEvent(MSG* message) {
  if (FilterWindowMessage()) return;
  if (message->message == WM_QUIT) throw KEr_Quit();
  if (HandleKeyEquivalent(*message)) return DeliverParkedThrow();
  if (FrameWindow && TranslateMDISysAccel(MdiClient, message)) return DeliverParkedThrow();
  TranslateMessage(message);
  ReaddressMouseMessage(message);
  CallWin32([&] { return DispatchMessageA(message); });
}

const MSG& CurrentPumpMessage() { return pumpMessage; }

UINT WaitInterval(int32_t ticks) {
  uint64_t milliseconds = static_cast<uint64_t>(ticks) * 50 / 3;
  return static_cast<UINT>(milliseconds < kLongestTimer ? milliseconds : kLongestTimer);
}

bool WaitOver(uint32_t start, uint32_t now, uint32_t duration) { return now - start >= duration; }

// Waits for one more message, or the deadline (in ticks) when it comes first, and dispatches it.
static void WaitForEvent(uint32_t deadline) {
  if (!deadline || !FrameWindow) return;
  int32_t rest = static_cast<int32_t>(deadline - TickCount());
  if (rest <= 0) return;
  SetTimer(FrameWindow, 0, WaitInterval(rest), nullptr);
  CallWin32([&] { return GetMessageA(&pumpMessage, nullptr, 0, 0); });
  DispatchEvent(&pumpMessage);
}

// A window whose paint makes it need painting again (a paint handler that changes what it shows)
// is painted a few times in one pass at most: then the pass ends, and the next one paints it again.
// A timer runs once in a pass: its later messages are dropped, as Windows merges the ticks of a
// timer not yet answered. A timer whose handler outlasts its period (or the time the other messages
// take) is due again at every peek, and kept the pass, with the messages behind it, for ever.
void ProcessEvents(uint16_t mask, uint32_t deadline) {
  EventLock lock;
  std::map<HWND, int> paints;
  std::set<std::pair<HWND, WPARAM>> timers;
  while (PeekEvent(&pumpMessage, mask)) {
    if (pumpMessage.message == WM_PAINT && ++paints[pumpMessage.hwnd] > kPaintsOfOneWindowInAPass) break;
    if (pumpMessage.message == WM_TIMER && !timers.insert({pumpMessage.hwnd, pumpMessage.wParam}).second) continue;
    DispatchEvent(&pumpMessage);
  }
  BroadcastIdle();
  WaitForEvent(deadline);
}

void ProcessEventsUntil(uint16_t mask, uint32_t (*readDeadline)()) {
  ProcessEvents(mask, 0);
  EventLock lock;
  WaitForEvent(readDeadline());
}

void PollEvents() { ProcessEvents(kEveryEvent, 0); }

// --- events ---

// An unbound receiver symbol raises its error outside the protection, towards the caller.
Value SendEvent(Value receiver, Value selector, ...) {
  va_list list;
  va_start(list, selector);
  NativeSend send(list);
  va_end(list);
  if (!send.Allowed()) return NO_VALUE;
  Restore<int32_t> eventLock(EventLockCount);
  ErrorStateScope errorState;
  SelfFrame frame;
  frame.lexical = nullptr;  // a handler starts without an enclosing lexical environment
  NativeSend::EnterReceiver(frame, receiver);
  try {
    OutputBinding output;
    output.FromStream(DefaultOutputStream);
    return send.Apply(selector);
  } catch (...) {
    ParkCurrentException();
    return NO_VALUE;
  }
}

// While a throw parked earlier waits, the sends run nothing and the native steps still run.
void SendAsOwnStep(const std::function<void()>& send) {
  if (ThrowPending()) return send();
  CatchFrame toplevel(ToplevelSymbol);
  toplevel.MakeCurrent();
  CatchFrame cancel(CancelSymbol);
  cancel.MakeCurrent();
  try {
    send();
    DeliverParkedThrow();
  } catch (const KEr_Thrower& thrown) {
    if (thrown.tag != ToplevelSymbol && thrown.tag != CancelSymbol) throw;
  }
}

void SetHwndWindow(HWND hwnd, ObjWindow* window) { SetPropA(hwnd, kWindowProperty, window); }

ObjWindow* GetHwndWindow(HWND hwnd) { return static_cast<ObjWindow*>(GetPropA(hwnd, kWindowProperty)); }

void RemoveHwndWindow(HWND hwnd) {
  if (hwnd) RemovePropA(hwnd, kWindowProperty);
}

void ActivateTree(ObjWindow* view) {
  if (!view->visibility.Shown()) return;
  if (!view->visibility.Active()) {
    view->visibility.Activate();
    SendToView(view, eventSelectors.activate);
  }
  ForEachChildWhileSending(view, [](ObjWindow* child) { ActivateTree(child); });
}

void DeactivateTree(ObjWindow* view) {
  if (!view->visibility.Shown() || !view->visibility.Active()) return;
  WindowRef ref(view);
  view->visibility.Deactivate();
  SendToView(view, eventSelectors.deactivate);
  if (!ref.Get()) return;
  ForEachChildWhileSending(view, [](ObjWindow* child) { DeactivateTree(child); });
  if (ref.Get() && view == MouseWindow && !view->BeingDestroyed() && SystemWindow) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(SystemWindow->nativeWindow.Hwnd(), &p);
    DispatchMouseMove(SetPt(p.x, p.y), false);
  }
}

// A view destroyed by a handler meanwhile does not become the focus.
void SetFocusView(ObjWindow* view) {
  if (view == FocusView) return;
  WindowRef chosen(view);
  if (ObjWindow* old = FocusView) {
    FocusView = nullptr;
    SendToView(old, eventSelectors.deactivateFocus);
  }
  FocusView = chosen.Get();
  if (FocusView) {
    HWND hwnd = FocusView->nativeWindow.Hwnd();
    if (GetFocus() != hwnd) CallWin32([&] { return SetFocus(hwnd); });
  } else {
    CallWin32([] { return SetFocus(nullptr); });
  }
  if (FocusView) SendToView(FocusView, eventSelectors.activateFocus);
}

// --- primitives ---

static Value PrimGetFocus() { return ValueOfPeer(FocusView); }

static Value PrimSetFocus(Value view) {
  SetFocusView(ValueToWindowOrNull(view));
  return NO_VALUE;
}

static Value PrimWithoutEvent(Value forms) {
  EventLock lock;
  return EvalBody(forms);
}

static Value PrimProcessUpdates() {
  ProcessEvents(kActivateEvents | kUpdateEvents, 0);
  return NO_VALUE;
}

static Value PrimProcessEvents(Value mask, Value, Value deadline) {
  uint16_t eventMask = mask == NIL ? kEveryEvent : static_cast<uint16_t>(ValueToLong(mask));
  if (deadline == T) {
    ProcessEventsUntil(eventMask, GetNextWakeUp);
    return NO_VALUE;
  }
  ProcessEvents(eventMask, deadline == NIL ? 0 : ValueToULong(deadline));
  return NO_VALUE;
}

static Value PrimFlushMouseEvents() {
  if (CaptureView) CaptureView->ReleaseMouse();
  EndMousePress();
  return NO_VALUE;
}

static Value PrimFlushAllEvents() {
  PrimFlushMouseEvents();
  MSG message;
  while (CallWin32([&] { return PeekMessageA(&message, nullptr, WM_KEYDOWN, kKeyLast, PM_REMOVE); })) {
  }
  return NO_VALUE;
}

static Value PrimGetEventFlag() { return LongToValue(EventLockCount); }

static Value PrimSetEventFlag(Value flag) {
  EventLockCount = ValueToLong(flag);
  return NO_VALUE;
}

// Waits without dispatching: key messages are translated so that their characters follow. A
// negative wait is none.
static Value PrimWaitKey(Value milliseconds) {
  int32_t wait = ValueToLong(milliseconds);
  uint32_t duration = wait > 0 ? static_cast<uint32_t>(wait) : 0;
  uint32_t start = GetTickCount();
  MSG message;
  for (;;) {
    uint32_t now = GetTickCount();
    if (WaitOver(start, now, duration)) return Cons(milliseconds, NIL);
    if (!CallWin32([&] { return PeekMessageA(&message, nullptr, WM_KEYDOWN, kKeyLast, PM_REMOVE); })) continue;
    if (message.message == WM_CHAR || message.message == WM_SYSCHAR)
      return Cons(LongToValue(static_cast<int32_t>(now - start)), MakeFixnum(static_cast<int32_t>(message.wParam)));
    TranslateMessage(&message);
  }
}

static Value PrimSetBlockAltKey(Value flag) {
  BlockAltKey = IsTrue(flag);
  return NO_VALUE;
}

// --- module ---

namespace {

void InternSelectors() {
  EventSelectors& s = eventSelectors;
  const struct {
    Value* slot;
    const char* name;
  } selectors[] = {
      {&s.paint, "paint"}, {&s.editPaint, "edit-paint"}, {&s.beforePaint, "before-paint"},
      {&s.afterPaint, "after-paint"}, {&s.keyDown, "key-down"}, {&s.systemKeyDown, "system-key-down"},
      {&s.setSize, "set-size"}, {&s.update, "update"}, {&s.activate, "activate"}, {&s.deactivate, "deactivate"},
      {&s.activateFocus, "activate-focus"}, {&s.deactivateFocus, "deactivate-focus"}, {&s.destroy, "destroy"},
      {&s.outOfModal, "out-of-modal"}, {&s.positionUpdate, "position-update"},
      {&s.growRectLimits, "grow-rect-limits"}, {&s.drawFrame, "draw-frame"},
      {&s.copyOffscreen, "copy-offscreen"}, {&s.doQuit, "do-quit"}, {&s.specialEffect, "special-effect"},
      {&s.selectFont, "select-font"}, {&s.closeBoxSelect, "close-box-select"},
      {&s.rightMouseReposition, "right-mouse-reposition"}, {&s.altMouseReposition, "alt-mouse-reposition"},
      {&s.getWorkspace, "get-workspace"}, {&s.keepOnDesktop, "keep-on-desktop?"}, {&s.select, "select"},
      {&s.startScroll, "start-scroll"}, {&s.endScroll, "end-scroll"}, {&s.adjustScroll, "adjust-scroll"},
  };
  for (const auto& entry : selectors) *entry.slot = InternSymbol(entry.name);
}

class EventModule : public Module {
 public:
  EventModule() : Module("Interfac/Event") {}
  void Init() override {
    Module::Init();
    FocusView = nullptr;
    BlockAltKey = 0;
    ShuttingDown = 0;
    InternSelectors();
    SetEventPoller(PollEvents);
    RegisterViewClasses();
    AddDdeAtoms();
    DefinePrimitive0("get-focus", PrimGetFocus);
    DefinePrimitive1("set-focus", PrimSetFocus);
    DefineSpecialForm("without-event", PrimWithoutEvent);
    DefinePrimitive0("process-updates", PrimProcessUpdates);
    DefinePrimitive3("process-events", PrimProcessEvents);
    DefinePrimitive0("flush-all-events", PrimFlushAllEvents);
    DefinePrimitive0("flush-mouse-events", PrimFlushMouseEvents);
    DefinePrimitive0("get-event-flag", PrimGetEventFlag);
    DefinePrimitive1("set-event-flag", PrimSetEventFlag);
    DefinePrimitive1("wait-key", PrimWaitKey);
    DefinePrimitive1("set-block-alt-key", PrimSetBlockAltKey);
  }
  // A view whose paint raised an error is never sent paint again; its background is still erased.
  void OnError() override {
    if (!PaintingView) return;
    PaintingView->repaint.InterruptPainting();
    PaintingView = nullptr;
  }
  // From here on the window procedures send no events; the windows go with the process.
  void Exit() override {
    Module::Exit();
    ShuttingDown = 1;
    DeleteDdeAtoms();
    if (SystemWindow) RemoveHwndWindow(SystemWindow->nativeWindow.Hwnd());
    RemoveHwndWindow(MdiClient);
  }
};
EventModule module;
}  // namespace
Module& InterfacEventModule = module;
