// Symbols read and written as seen from the current object, and message sending from native code.
#pragma once

#include "kernel/value.h"

// While one lives, Send and SendEvent run no language code and answer no-value: native peers are
// being shut down, or an alert shown from inside the allocator or the collector pumps messages
// over a heap that is not in a state to run the application.
class LanguageCallbacksBlocked {
 public:
  LanguageCallbacksBlocked() { depth++; }
  ~LanguageCallbacksBlocked() {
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
  static inline int depth = 0;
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
