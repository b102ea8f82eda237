// The message pump and the sending of events to language objects.
#include "windows/event.h"

#include <cstdarg>
#include <initializer_list>

#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/module_list.h"
#include "kernel/main_thread.h"
#include "kernel/number.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "windows/frame_window.h"

int32_t EventLockCount = 0;

namespace {

constexpr uint16_t kActivateEvents = 0x0100;
constexpr uint16_t kUpdateEvents = 0x0040;
constexpr uint16_t kMouseEvents = 0x0002 | 0x0004;
constexpr uint16_t kKeyEvents = 0x0008 | 0x0010;
constexpr uint16_t kHighLevelEvents = 0x0200;
constexpr UINT kDdeFirst = 0x03E0;  // WM_DDE_FIRST ... WM_DDE_LAST
constexpr UINT kDdeLast = 0x03E8;
constexpr UINT kWaveFirst = 0x03BB;  // MM_WOM_OPEN ... MM_WIM_DATA
constexpr UINT kWaveLast = 0x03C0;

MSG pumpMessage;

struct Range {
  UINT first, last;
};

// Peeking dispatches messages sent from other threads, so it delivers what their callbacks parked.
bool PeekRange(MSG* message, Range r) {
  return CallWin32([&] { return PeekMessageA(message, nullptr, r.first, r.last, PM_REMOVE); }) != 0;
}

bool PeekAny(MSG* message, std::initializer_list<Range> ranges) {
  for (Range r : ranges)
    if (PeekRange(message, r)) return true;
  return false;
}

}  // namespace

// Ranges are tried in a fixed order, one message at a time, so that a caller asking for some
// kinds of events leaves the others queued.
bool PeekEvent(MSG* message, uint16_t mask) {
  if ((mask & kActivateEvents) &&
      PeekAny(message, {{WM_ACTIVATE, WM_ENABLE}, {WM_MOUSEACTIVATE, WM_CHILDACTIVATE},
                        {WM_NCACTIVATE, WM_NCACTIVATE}, {WM_MDIACTIVATE, WM_MDIACTIVATE}}))
    return true;
  if ((mask & kUpdateEvents) &&
      PeekAny(message, {{WM_PAINT, WM_PAINT}, {WM_NCPAINT, WM_NCPAINT}, {WM_ERASEBKGND, WM_ERASEBKGND}}))
    return true;
  if ((mask & kMouseEvents) &&
      PeekAny(message, {{WM_MOUSEMOVE, WM_MBUTTONDBLCLK}, {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK}}))
    return true;
  if ((mask & kKeyEvents) && PeekRange(message, {WM_KEYDOWN, 0x0108})) return true;
  if (mask == kHighLevelEvents && PeekAny(message, {{kDdeFirst, kDdeLast}, {0, WM_NCMOUSEMOVE}}))
    return true;
  if (PeekAny(message, {{WM_TIMER, WM_TIMER}, {WM_ENTERIDLE, WM_ENTERIDLE}, {kWaveFirst, kWaveLast}}))
    return true;
  if (mask == kEveryEvent && PeekRange(message, {0, 0})) return true;
  return (mask & kActivateEvents) && PeekRange(message, {WM_USER, WM_USER});
}

void DispatchEvent(MSG* message) {
  if (FilterWindowMessage()) return;
  if (message->message == WM_QUIT) throw KEr_Quit();
  TranslateMessage(message);
  CallWin32([&] { return DispatchMessageA(message); });
}

void ProcessEvents(uint16_t mask, uint32_t deadline) {
  EventLock lock;
  while (PeekEvent(&pumpMessage, mask)) DispatchEvent(&pumpMessage);
  BroadcastIdle();
  if (deadline && FrameWindow) {
    int32_t rest = static_cast<int32_t>(deadline - TickCount());
    if (rest > 0) {
      SetTimer(FrameWindow, 0, static_cast<UINT>(rest) * 50 / 3, nullptr);
      if (CallWin32([&] { return GetMessageA(&pumpMessage, nullptr, 0, 0); }) >= 0) DispatchEvent(&pumpMessage);
    }
  }
}

void PollEvents() { ProcessEvents(kEveryEvent, 0); }

// An unbound receiver symbol raises its error outside the protection, towards the caller.
Value SendEvent(Value receiver, Value selector, ...) {
  CheckMainThread();
  if (!LanguageCallbacksAllowed()) return NO_VALUE;
  Value args[kMaxNativeArguments + 1];
  va_list list;
  va_start(list, selector);
  CollectArguments(list, args);
  va_end(list);
  Restore<int32_t> eventLock(EventLockCount);
  ErrorStateScope errorState;
  SelfFrame frame;
  frame.lexical = nullptr;  // a handler starts without an enclosing lexical environment
  frame.MakeCurrent();
  if (GetTag(receiver) == TAG_SYMBOL) receiver = GetBoundValue(receiver);
  SetSelf(receiver);
  try {
    OutputBinding output;
    output.FromStream(DefaultOutputStream);
    return ApplyToArray(selector, args);
  } catch (...) {
    ParkCurrentException();
    return NO_VALUE;
  }
}

// --- primitives ---

static Value PrimGetEventFlag() { return LongToValue(EventLockCount); }

static Value PrimSetEventFlag(Value flag) {
  EventLockCount = ValueToLong(flag);
  return NO_VALUE;
}

static Value PrimWithoutEvent(Value forms) {
  EventLock lock;
  return EvalBody(forms);
}

// --- module ---

namespace {
class EventModule : public Module {
 public:
  EventModule() : Module("Interfac/Event") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("get-event-flag", PrimGetEventFlag);
    DefinePrimitive1("set-event-flag", PrimSetEventFlag);
    DefineSpecialForm("without-event", PrimWithoutEvent);
  }
};
EventModule module;
}  // namespace
Module& InterfacEventModule = module;
