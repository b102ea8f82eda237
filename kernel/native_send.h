// What every send from native code (Send, SendEvent) does before and around its own scopes.
#pragma once

#include <cstdarg>

#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/value.h"

class NativeSend {
 public:
  // Main thread only. The arguments after the selector, up to END, are taken unless language
  // callbacks are not allowed; the send then answers no-value and runs nothing.
  explicit NativeSend(va_list arguments);
  NativeSend(const NativeSend&) = delete;
  NativeSend& operator=(const NativeSend&) = delete;
  bool Allowed() const { return allowed_; }
  // Makes the frame current, with the receiver (a symbol stands for its bound value) as the
  // current object.
  static void EnterReceiver(SelfFrame& frame, Value receiver);
  // The selector's value as seen from the current object, applied to the arguments.
  Value Apply(Value selector) { return ApplyToArray(selector, arguments_); }

 private:
  bool allowed_;
  Value arguments_[kMaxNativeArguments + 1];
};
