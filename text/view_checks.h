// Sending from a text view's native code, and the guard mode of text views' memory.
//
// The rule: the handlers of what a text view sends (set-dirty, save-undo, select, adjust-scroll,
// refresh-stream, line-height and line-width, scroll-window, start-scroll and end-scroll, the focus
// events, the undo record's link-object, the questions and news sent to linked objects, the
// functions given to group-actions, without-undo and the like) may destroy or close the view, or
// throw. Native code that goes on after such a send sends through `SendFromView` or
// `CallFromView`, or checks a `ViewAlive` after the windows operation that sent (scrolling, focus,
// pumping updates): once a handler destroyed the view, the step ends with kernel error 69 before
// the view is touched again. Scope guards that put a field of the view back look first. A view is
// left whole before anything is sent (no open gap or half-made record waits on a handler), and
// destroying one runs to its end whatever its handlers throw (the throw is delivered after).
//
// With KAVREL_VIEW_GUARD set (tests only), text views and clones live on pages of their own that
// become inaccessible, and are never reused, when the view is freed: any later touch faults at once.
#pragma once

#include <cstddef>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "windows/held_throw.h"
#include "windows/window.h"

// Whether a view survived what was sent since it was made; answers without touching the view.
class ViewAlive {
 public:
  explicit ViewAlive(ObjWindow* view) : ref_(view), object_(ValueOfPeer(view)) {}
  bool Gone() const { return ref_.Get() == nullptr; }
  // Kernel error 69 with the view's object once a handler destroyed the view.
  void Check() const {
    if (Gone()) RaiseError(kErrNoNativePeer, object_);
  }

 private:
  WindowRef ref_;
  Value object_;
};

// Runs leave when the scope ends, unless a handler destroyed the view meanwhile and took with it
// whatever leave would touch.
template <typename Leave>
class LeaveUnlessGone {
 public:
  LeaveUnlessGone(const ViewAlive& alive, Leave leave) : alive_(alive), leave_(leave) {}
  ~LeaveUnlessGone() {
    if (!alive_.Gone()) leave_();
  }
  LeaveUnlessGone(const LeaveUnlessGone&) = delete;
  LeaveUnlessGone& operator=(const LeaveUnlessGone&) = delete;

 private:
  const ViewAlive& alive_;
  Leave leave_;
};

template <typename... Args>
Value SendFromView(ObjWindow* view, Value receiver, Value selector, Args... args) {
  ViewAlive alive(view);
  Value answer = Send(receiver, selector, args..., END);
  alive.Check();
  return answer;
}

template <typename... Args>
Value CallFromView(ObjWindow* view, Value function, Args... args) {
  ViewAlive alive(view);
  Value answer = CallFunction(function, args..., END);
  alive.Check();
  return answer;
}

// Runs a windows operation that may send events to the view, then checks that it survived.
template <typename Operation>
void ThenCheck(ObjWindow* view, Operation&& operation) {
  ViewAlive alive(view);
  operation();
  alive.Check();
}

// adjust-scroll, when the view has one.
void SendAdjustScrollFromView(ObjWindow* view);

// The memory of text views and clones (see the file comment).
void* NewViewMemory(std::size_t size) noexcept;
void* NewViewMemoryOrThrow(std::size_t size);
void FreeViewMemory(void* memory) noexcept;
