// Clone text views: CloneTextWindow, the native peer of Clone-Text-Window, shows the text of a plain
// text view (its target) at its own size and scroll position and passes its mouse input on to it.
//
// - A clone and its target keep each other alive: the clone marks the target's language object and
//   the target marks the objects of its clones, so the collector frees them only together, and the
//   collector's Destroy of either touches the other not at all. The clone finds its target through
//   that object at each use (as `WindowRef` does), and the links are cut in `DestroyC`.
#pragma once

#include "text/plain_text.h"

class CloneTextWindow : public ObjWindow {
 public:
  bool IsCloneTextWindow() const override { return true; }
  static void* operator new(std::size_t size) { return NewViewMemoryOrThrow(size); }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewViewMemory(size); }
  static void operator delete(void* memory) noexcept { FreeViewMemory(memory); }
  static void operator delete(void* memory, const std::nothrow_t&) noexcept { FreeViewMemory(memory); }

  void Mark() override;
  // Takes the plain text view that the property cloning-window names as target; any other value
  // gives none.
  void Open() override;
  void DestroyC() override;
  // Draws the target's lines at the clone's scroll position; nothing without a target.
  void Paint() override;
  void MouseDownC(int32_t x, int32_t y) override;
  void MouseUpC(int32_t x, int32_t y) override;
  void MouseDragC(int32_t x, int32_t y) override;

  // The target while its object still has it as peer; null otherwise.
  ObjPlainText* Target() const;
  // The target once its text is open; null otherwise.
  ObjPlainText* OpenTarget() const;
  // Takes the clone out of its target's list and forgets the target.
  void Unlink();

  ObjPlainText* target = nullptr;
  CloneTextWindow* nextClone = nullptr;  // the next clone of the same target

 protected:
  ~CloneTextWindow() override = default;

 private:
  Value targetObject = NIL;
};

// The first steps of destroying a text: the focus leaves it, then every clone of it closes (one
// whose destroy handler left it open is taken out of the list). What the handlers throw is held;
// false when a handler destroyed the text itself, which ended its destruction.
bool ReleaseFocusAndClones(ObjPlainText* text, HeldThrow& held);
// Invalidates in each clone the rect of the text, moved to the clone's scroll position.
void InvalidateClones(ObjPlainText* text, const Rect& r);
// Each clone scrolled past the end of the text comes back to show its last line at its bottom, or
// its top when the whole text fits; nothing while the lines are not laid out. The clone is sent
// start-scroll and end-scroll, no adjust-scroll: the text's own adjust-scroll, sent after every
// change, finds the clones where they stay. Kernel error 69 when a handler destroyed the text.
void KeepClonesWithinText(ObjPlainText* text);
