// The dynamic frame chain, frame slots of variable references and pushes on the LispStack.
#include "kernel/frame.h"


#include "kernel/error.h"
#include "kernel/memory.h"
#include "kernel/native_stack.h"

DynamicFrame* CurrentFrame = nullptr;
LambdaFrame* TopFrame = nullptr;
uint32_t* LispStackTop = nullptr;
Value CurrentSelf = ROOT_CLASS;

DynamicFrame::DynamicFrame() : parent(CurrentFrame), lexical(CurrentFrame ? CurrentFrame->lexical : nullptr) {}

DynamicFrame::~DynamicFrame() { CurrentFrame = parent; }

void DynamicFrame::MakeCurrent() { CurrentFrame = this; }

StackFrame::StackFrame() : savedTop(LispStackTop), base(LispStackTop) {}

StackFrame::~StackFrame() { LispStackTop = savedTop; }

LambdaFrame::LambdaFrame() { lexical = this; }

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

// A variable outside every function has no slot area to live in: error 6, as for an unbound one.
uint32_t* GetFrameSlot(Value variable, DynamicFrame* frame) {
  uint32_t word = NodeOf(variable)->first & ~(kMarkBit | kPermanentBit);
  int depth = (word >> 16) & 0xFF;
  int16_t index = static_cast<int16_t>(word & 0xFFFF);
  LambdaFrame* f = frame->lexical;
  for (; f && depth > 0; depth--) f = f->staticLink;
  if (!f || !f->base) RaiseError(kErrUnbound, variable);
  return f->base + index;
}

// The limit leaves 500 words, so that signalling the error still has room to push.
void PushLisp(Value v) {
  if (LispStackTop >= LispStackLimit) RaiseError(kErrMemory, NIL);
  *LispStackTop++ = v;
}

constexpr uintptr_t kNativeStackMargin = 256 * 1024;  // room left for signalling the error itself

void CheckNativeStack() {
  volatile char here = 0;
  if (reinterpret_cast<uintptr_t>(&here) < StackBounds().bottom + kNativeStackMargin) RaiseError(kErrMemory, NIL);
}
