// The one road of every Win32 callback into the program (window, dialog, timer, hook and
// enumeration procedures): nothing thrown crosses a Win32 frame. An exception that leaves a
// callback is parked in one slot and delivered once the Win32 call that ran the callback returns.
// Callbacks on the system's own threads have an adapter of their own that touches no language state.
//
// Every Win32 callback is a plain function handed over as `GuardedCallback<Handler>`: `noexcept`, it
// puts `EventLockCount` back and parks whatever leaves the handler; tests/callback_check.sh fails on
// any other `CALLBACK` function (WinMain aside). Callbacks on other threads (`ThreadSideCallback`)
// only store atomic flags. There is one parking slot: a language throw keeps its tag and value; a quit
// replaces anything parked. It is delivered after every Win32 call that can send messages
// (`CallWin32`) and when a primitive returns; while something is parked, `Send` and `SendEvent` run
// nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

// --- the parking slot ---

extern bool ExceptionParked;

// Inside a catch block: parks the exception being handled. A language throw keeps its tag and
// value pinned; a quit replaces anything else parked; otherwise what was parked first stays.
// Parking ends every runtime modal loop under way.
void ParkCurrentException() noexcept;
// While something is parked no language handler runs.
inline bool ThrowPending() { return ExceptionParked; }
// Takes a parked quit back: true when what was parked is a quit, which is then forgotten.
bool TakeParkedQuit();
// Delivers what is parked: a language throw through Throw (kernel error 17 once no frame catches
// its tag any more), any other exception as it was.
void DeliverParkedException();
inline void DeliverParkedThrow() {
  if (ExceptionParked) DeliverParkedException();
}
// Forgets what is parked (the memory its values lived in is released).
void DropParkedException();

// Makes a call from a frame that keeps every callee-saved register on the stack. A callback runs on
// the stack below the call, while the system keeps the registers of the frames above it where the
// collector's scan does not look (Wine, on a stack of its own while its side of the call runs): a
// Value that a caller holds in such a register would be neither marked nor kept in place by a
// collection inside the callback. The copies saved here are what the callers hold meanwhile; the
// barrier after the call keeps it from becoming a jump made once the saved registers are restored.
template <typename Call>
[[gnu::noinline]] auto CallWithRegistersOnStack(Call&& call) -> decltype(call()) {
  __builtin_unwind_init();
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    asm volatile("");
  } else {
    auto result = call();
    asm volatile("");
    return result;
  }
}

// Calls a Win32 function that may send messages, and so run callbacks, then delivers what they parked.
template <typename Call>
auto CallWin32(Call&& call) -> decltype(call()) {
  if constexpr (std::is_void_v<decltype(call())>) {
    CallWithRegistersOnStack(call);
    DeliverParkedThrow();
  } else {
    auto result = CallWithRegistersOnStack(call);
    DeliverParkedThrow();
    return result;
  }
}

// --- the runtime's own modal loops ---

// While one lives (an alert dialog, a drag), parking an exception ends it, so that the exception
// reaches its catch without waiting for the user.
class RuntimeModalLoop {
 public:
  RuntimeModalLoop();
  virtual ~RuntimeModalLoop();
  RuntimeModalLoop(const RuntimeModalLoop&) = delete;
  RuntimeModalLoop& operator=(const RuntimeModalLoop&) = delete;
  virtual void End() noexcept = 0;
  // Ends every runtime modal loop under way, innermost first.
  static void EndAll() noexcept;

 private:
  RuntimeModalLoop* outer_;
  static inline RuntimeModalLoop* innermost_ = nullptr;
};

// --- the adapter ---

// Around the handler of every callback: in the collector's torture mode a collection on entry,
// so that native code keeping a raw pointer into a block across a Win32 call reads poison; the
// event flag as it was on entry however the handler ends.
class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  int32_t savedEventLock_;
};

template <auto Handler>
struct CallbackAdapter;

template <typename Result, typename... Args, Result (*Handler)(Args...)>
struct CallbackAdapter<Handler> {
  static Result CALLBACK Entry(Args... args) noexcept {
    try {
      CallbackScope scope;
      return Handler(args...);
    } catch (...) {
      ParkCurrentException();
      return Result();
    }
  }
};

// What Win32 is given for a handler: GuardedCallback<MyWindowProc>, a function with the calling
// convention of callbacks, the handler's own parameters and result, and no exception escaping.
template <auto Handler>
constexpr auto GuardedCallback = &CallbackAdapter<Handler>::Entry;

// --- callbacks on the system's own threads ---

// WinMM calls its wave callbacks on a thread of its own. Their handlers run there, so they touch
// no language state (no collection, no parking slot, no event flag) and only store atomic flags;
// a handler must be noexcept, so nothing can leave it.
template <auto Handler>
struct ThreadSideAdapter;

template <typename... Args, void (*Handler)(Args...) noexcept>
struct ThreadSideAdapter<Handler> {
  static void CALLBACK Entry(Args... args) noexcept { Handler(args...); }
};

// What WinMM is given for such a handler: ThreadSideCallback<MyWaveHandler>.
template <auto Handler>
constexpr auto ThreadSideCallback = &ThreadSideAdapter<Handler>::Entry;
