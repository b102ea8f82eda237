// The dynamic frame chain, frame slots of variable references and pushes on the LispStack.
#include "kernel/frame.h"

#include <cstring>


#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/native_stack.h"
#include "kernel/restore.h"

DynamicFrame* CurrentFrame = nullptr;
LambdaFrame* TopFrame = nullptr;
uint32_t* LispStackTop = nullptr;
Value CurrentSelf = ROOT_CLASS;

LogicFrame::~LogicFrame() {
  if (savedTrail) TrailTop = savedTrail;
}

bool IsTagCaught(Value tag) {
  for (DynamicFrame* f = CurrentFrame; f && f->parent; f = f->parent)
    if (f->Catches(tag)) return true;
  return false;
}

bool IsLiveLambdaFrame(const DynamicFrame* frame) {
  for (DynamicFrame* f = CurrentFrame; f; f = f->parent)
    if (f == frame) return f->Kind() == kLambdaFrame || f->Kind() == kLogicFrame;
  return false;
}

void RaiseNoSlot(Value variable) { RaiseError(kErrUnbound, variable); }

// The limit leaves 500 words, which signalling the error may use: its text is printed and the
// error handler runs with the limit at the stack's end, put back when the error leaves. Running out
// of that room too is the same error, signalled without it.
void EnsureLispRoom(uint32_t n) {
  if (LispStackTop < LispStackLimit && static_cast<uint32_t>(LispStackLimit - LispStackTop) >= n) return;
  if (LispStackLimit == LispStackEnd) RaiseError(kErrMemory, NIL);
  Restore<uint32_t*> open(LispStackLimit, LispStackEnd);
  RaiseError(kErrMemory, NIL);
}

constexpr uintptr_t kNativeStackMargin = 512 * 1024;      // where evaluation stops
constexpr uintptr_t kSignallingStackMargin = 256 * 1024;  // where signalling that error stops: the
                                                          // rest is the alert's and Windows' own

NativeStackWatch NativeStack;

constexpr uintptr_t kMaxStackClearing = 1024 * 1024;  // bytes cleared at most at once

// The area is allocated below this function's frame, so the stack is probed page by page as it
// grows; the barrier keeps the stores that nothing reads.
[[gnu::noinline]] void ClearStackBelow() {
  char mark;
  uintptr_t here = reinterpret_cast<uintptr_t>(&mark);
  uintptr_t bytes = here - NativeStack.lowWater;
  if (bytes > kMaxStackClearing) bytes = kMaxStackClearing;
  void* area = __builtin_alloca(bytes);
  memset(area, 0, bytes);
  asm volatile("" : : "r"(area) : "memory");
  NativeStack.lowWater = here;
}

void ClearStackBelowSequence(uintptr_t here) {
  ClearStackBelow();
  if (here > NativeStack.clearedFrom) NativeStack.clearedFrom = here;
}

// As for the LispStack, signalling the error may go on below the floor, down to its own margin.
void CheckNativeStackBounds(uintptr_t here) {
  const uintptr_t floor = StackBounds().bottom + kNativeStackMargin;
  if (NativeStack.floor == UINTPTR_MAX) NativeStack.floor = floor;
  if (here >= NativeStack.floor) return;
  if (NativeStack.floor != floor) RaiseError(kErrMemory, NIL);
  Restore<uintptr_t> open(NativeStack.floor, StackBounds().bottom + kSignallingStackMargin);
  RaiseError(kErrMemory, NIL);
}
