// Symbols read and written as seen from the current object, and message sending from native code.
#pragma once

#include "kernel/value.h"

// While one lives, Send and SendEvent run no language code and answer no-value: native peers are
// being shut down, the collector runs, or an alert waits for the user (kernel/alert.h) over
// whatever raised it. An alert's block alone gives way while the session ends (`AlertBlocksLifted`).
class LanguageCallbacksBlocked {
 public:
  enum Kind { kHeld, kAlert };
  explicit LanguageCallbacksBlocked(Kind kind = kHeld) : kind_(kind) {
    depth++;
    if (kind_ == kAlert) alerts++;
  }
  ~LanguageCallbacksBlocked() {
    if (kind_ == kAlert) alerts--;
    if (--depth == 0 && onUnblocked) onUnblocked();
  }
  LanguageCallbacksBlocked(const LanguageCallbacksBlocked&) = delete;
  LanguageCallbacksBlocked& operator=(const LanguageCallbacksBlocked&) = delete;
  static bool Active() { return depth > 0; }
  // Runs when the last block ends, running no language code itself: the window module posts
  // again the input that its procedures kept meanwhile and asks again for the paints that could
  // not run their handlers.
  static inline void (*onUnblocked)() noexcept = nullptr;

 private:
  friend class AlertBlocksLifted;
  Kind kind_;
  static inline int depth = 0;
  static inline int alerts = 0;  // the blocks of the alerts on screen, counted in depth too
};

// For its life, language code runs over the alerts on screen, unless something else blocks it
// too (a finaliser, a collection): while the session ends, the application is asked whether it
// may end and its exit hooks run, over an alert that the end of the session closed.
class AlertBlocksLifted {
 public:
  AlertBlocksLifted() : lifted_(LanguageCallbacksBlocked::depth == LanguageCallbacksBlocked::alerts
                                    ? LanguageCallbacksBlocked::alerts
                                    : 0) {
    LanguageCallbacksBlocked::depth -= lifted_;
    LanguageCallbacksBlocked::alerts -= lifted_;
  }
  ~AlertBlocksLifted() {
    LanguageCallbacksBlocked::depth += lifted_;
    LanguageCallbacksBlocked::alerts += lifted_;
  }
  AlertBlocksLifted(const AlertBlocksLifted&) = delete;
  AlertBlocksLifted& operator=(const AlertBlocksLifted&) = delete;

 private:
  int lifted_;
};

// False while callbacks are blocked or a throw parked by a Win32 callback waits for delivery: no
// language handler runs then.
bool LanguageCallbacksAllowed();

// The symbol's override, method, slot or global value as seen from CurrentSelf; may call
// find-link or a linker for a linked slot.
Value GetSymbolValue(Value symbol);
bool IsSymbolBound(Value symbol);
// Kernel error 6 with the symbol when it is unbound.
Value GetBoundValue(Value symbol);
void SetSymbolValue(Value symbol, Value value);
// Kernel error 2 with the value unless it is the root class, a class or an instance.
void SetSelf(Value object);
Value GetSymbolValueIn(Value object, Value symbol);
// The value an object's class gives a symbol, overrides left aside.
Value GetClassLevelValue(Value object, Value symbol);
// The receiver becomes the current object and the selector's value there is applied to the
// arguments, ended by END. Main thread only; no-value without running anything while language
// callbacks are not allowed.
Value Send(Value receiver, Value selector, ...);
