// A text view's selection: the offsets [start, end), which end stays put when the selection is
// extended (the anchor), and the mouse drag that moves the selection, paced when it scrolls. The
// state is private; text_selection.cpp alone changes it.
#pragma once

#include <cstdint>

class TextSelection {
 public:
  uint32_t Start() const { return start_; }
  uint32_t End() const { return end_; }
  bool Empty() const { return start_ == end_; }
  uint32_t Anchor() const { return anchorAtStart_ ? start_ : end_; }
  uint32_t MovingEnd() const { return anchorAtStart_ ? end_ : start_; }
  bool Dragging() const { return dragging_; }

  // A caret at 0, anchored at its start.
  void Reset();
  // The anchor goes to the start, ahead of a move of the caret.
  void AnchorAtStart();
  // Both ends at the offset.
  void CollapseTo(uint32_t offset);
  // The end joins the start.
  void CollapseToStart();
  // [min, max) of the two offsets, anchored at `anchor`.
  void Select(uint32_t anchor, uint32_t moving);
  void BeginDrag();
  void EndDrag();
  // Whether a drag resting outside the view scrolls at this tick: at most once a tick.
  bool DragScrollDue(uint32_t now);

 private:
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  bool anchorAtStart_ = true;
  bool dragging_ = false;
  uint32_t nextScrollTick_ = 0;
};
