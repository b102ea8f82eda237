// The dynamic frame chain: scoped records on the native stack from CurrentFrame down to TopFrame.
#pragma once

#include <cstdint>

#include "kernel/code_marks.h"
#include "kernel/memory.h"
#include "kernel/value.h"

class DynamicFrame;
class LambdaFrame;
extern DynamicFrame* CurrentFrame;

enum FrameKind { kLambdaFrame = 0, kPrimitiveFrame = 1, kSelfFrame = 2, kCatchFrame = 3,
                 kUnwindProtectFrame = 4, kPlainFrame = 7, kLogicFrame = 8 };

// Constructing a frame records its parent; its user makes it current. Destroying it makes the
// parent current, also while an exception unwinds through it.
class DynamicFrame {
 public:
  inline DynamicFrame();
  virtual ~DynamicFrame() { CurrentFrame = parent; }
  DynamicFrame(const DynamicFrame&) = delete;
  DynamicFrame& operator=(const DynamicFrame&) = delete;
  virtual int Kind() const { return kPlainFrame; }
  virtual bool Catches(Value) const { return false; }
  void MakeCurrent() { CurrentFrame = this; }

  DynamicFrame* parent;
  LambdaFrame* lexical;
};

extern LambdaFrame* TopFrame;
extern uint32_t* LispStackTop;
// The object as seen from which symbols are read and written; ROOT_CLASS for the global context.
// Set only through SetCurrentSelf, which keeps GlobalBindings in step.
extern Value CurrentSelf;
inline void SetCurrentSelf(Value self) {
  CurrentSelf = self;
  GlobalBindings = self == ROOT_CLASS ? CodeChanges.bindings : kNoBindings;
}

inline DynamicFrame::DynamicFrame() : parent(CurrentFrame), lexical(CurrentFrame ? CurrentFrame->lexical : nullptr) {}

class StackFrame : public DynamicFrame {
 public:
  StackFrame() : savedTop(LispStackTop), base(LispStackTop) {}
  ~StackFrame() override { LispStackTop = savedTop; }
  uint32_t* savedTop;
  uint32_t* base;
};

class LambdaFrame : public StackFrame {
 public:
  LambdaFrame() { lexical = this; }
  int Kind() const override { return kLambdaFrame; }
  Value function = NIL;
  // Set once something outside the frame refers to it by its distance (a closure, a question's
  // bindings): its slots must then stay where they are for as long as it lives.
  bool captured = false;
  LambdaFrame* staticLink = nullptr;
};

// A frame of the logic engine: for a goal (the goal's frame as lexical frame, no slots of its
// own) or for a clause tried (the clause variables as its slots). The trail top saved by its user
// comes back when it is left; nothing on the trail is undone by the frame itself.
class LogicFrame : public LambdaFrame {
 public:
  ~LogicFrame() override;
  int Kind() const override { return kLogicFrame; }
  uint32_t* savedTrail = nullptr;
};

class PrimitiveFrame : public StackFrame {
 public:
  explicit PrimitiveFrame(Value calleeValue) : callee(calleeValue) {}
  int Kind() const override { return kPrimitiveFrame; }
  Value callee;
};

class SelfFrame : public DynamicFrame {
 public:
  SelfFrame() : savedSelf(CurrentSelf) {}
  ~SelfFrame() override { SetCurrentSelf(savedSelf); }
  int Kind() const override { return kSelfFrame; }
  Value savedSelf;
};

class CatchFrame : public DynamicFrame {
 public:
  explicit CatchFrame(Value catchTag) : tag(catchTag) {}
  int Kind() const override { return kCatchFrame; }
  bool Catches(Value t) const override { return t == tag; }
  Value tag;
};

// Marks a region whose cleanup runs when it is left; the users run the cleanup themselves with
// catch-and-rethrow, so that a cleanup that throws replaces the pending exit and no destructor throws.
class UnwindProtectFrame : public DynamicFrame {
 public:
  int Kind() const override { return kUnwindProtectFrame; }
};

// True when a frame of the chain below the top catches a throw to tag.
bool IsTagCaught(Value tag);

// Bytes by which a frame lies below TopFrame; closures store these, not addresses.
inline uint32_t FrameDistance(const DynamicFrame* f) {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(TopFrame) - reinterpret_cast<const uint8_t*>(f));
}
// The distance of a lambda frame that something outside it is to name from now on.
inline uint32_t CaptureFrame(LambdaFrame* f) {
  f->captured = true;
  return FrameDistance(f);
}
inline LambdaFrame* FrameAtDistance(uint32_t d) {
  return reinterpret_cast<LambdaFrame*>(reinterpret_cast<uint8_t*>(TopFrame) - d);
}
// True when f is a lambda frame of the current chain, so a closure naming it may use it.
bool IsLiveLambdaFrame(const DynamicFrame* f);

// A variable outside every function has no slot area to live in: error 6, as for an unbound one.
[[noreturn]] void RaiseNoSlot(Value variable);

// The slot of a variable reference: `depth` static links up from the frame's lexical frame.
inline uint32_t* GetFrameSlot(Value variable, DynamicFrame* frame) {
  uint32_t word = NodeOf(variable)->first;
  int16_t index = static_cast<int16_t>(word & 0xFFFF);
  int depth = (word >> 16) & 0xFF;
  LambdaFrame* f = frame->lexical;
  for (; f && depth > 0; depth--) f = f->staticLink;
  if (!f || !f->base) RaiseNoSlot(variable);
  return f->base + index;
}

// Room for n more words on the LispStack, else an orderly error, never a write past the stack.
void EnsureLispRoom(uint32_t n);
// Pushes on the LispStack; an overflow is an orderly error.
inline void PushLisp(Value v) {
  if (LispStackTop >= LispStackLimit) EnsureLispRoom(1);
  *LispStackTop++ = v;
}

// What the evaluator knows of the native stack.
struct NativeStackWatch {
  // The lowest address that evaluation may reach; the highest address until the first check,
  // which computes it.
  uintptr_t floor = UINTPTR_MAX;
  // The lowest address that a check met since the stack below was last cleared.
  uintptr_t lowWater = UINTPTR_MAX;
  // The highest point from which a sequence of forms cleared the stack below it since the last
  // collection; 0 when none has since (see ClearStackAfterDeepCalls).
  uintptr_t clearedFrom = 0;
};
extern NativeStackWatch NativeStack;
void CheckNativeStackBounds(uintptr_t here);
// Runaway recursion ends in an orderly error before the native stack runs out.
inline void CheckNativeStack() {
  char mark;
  uintptr_t here = reinterpret_cast<uintptr_t>(&mark);
  if (here < NativeStack.lowWater) NativeStack.lowWater = here;
  if (here < NativeStack.floor) CheckNativeStackBounds(here);
}

// Deep calls leave their words below the stack pointer. Shallower frames made over them later
// leave some of their own words unwritten (padding, the callee's register home), where the
// collector's scan reads the old words as values and keeps what they name alive, through every
// collection while those frames live. Every sequence of forms (a body, a loop's passes, the top
// level's forms, a unit's, the main loop's passes) therefore clears that part of the stack before
// its next form once calls have gone below it, if a collection has run since a sequence at its
// level or above last cleared: a clearing deeper down, within the form that collected, does not
// count for it. The next form thus never makes its frames over the words of a form or pass that
// collected, and a loop whose passes each build and drop data that fit only once in the node space
// runs to its end. Forms that go deep without collecting clear nothing; the words of a form that
// found its cells free and never collected are cleared after the first collection that scans them,
// once the frames made over them have returned.
void ClearStackBelow();
// ClearStackBelow from a sequence at here.
void ClearStackBelowSequence(uintptr_t here);
// The collector's own frames go deeper than the evaluator's checks see and leave node addresses
// there: a collection counts the stack it may have used, from the point its scan starts.
constexpr uintptr_t kCollectorStackBytes = 16 * 1024;
inline void NoteCollectorStack(uintptr_t here) {
  if (here - kCollectorStackBytes < NativeStack.lowWater) NativeStack.lowWater = here - kCollectorStackBytes;
  NativeStack.clearedFrom = 0;
}
inline void ClearStackAfterDeepCalls() {
  char mark;
  uintptr_t here = reinterpret_cast<uintptr_t>(&mark);
  if (here > NativeStack.clearedFrom && here > NativeStack.lowWater) ClearStackBelowSequence(here);
}
