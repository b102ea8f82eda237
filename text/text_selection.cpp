// The steps that change a text view's selection.
#include "text/text_selection.h"

#include <algorithm>

void TextSelection::Reset() {
  anchorAtStart_ = true;
  start_ = end_ = 0;
}

void TextSelection::AnchorAtStart() { anchorAtStart_ = true; }

void TextSelection::CollapseTo(uint32_t offset) { start_ = end_ = offset; }

void TextSelection::CollapseToStart() { end_ = start_; }

void TextSelection::Select(uint32_t anchor, uint32_t moving) {
  // Select(9, 4) gives start 4, end 9 and the anchor at the end; equal offsets also clear the
  // flag.
  anchorAtStart_ = anchor < moving;
  start_ = std::min(anchor, moving);
  end_ = std::max(anchor, moving);
}

void TextSelection::BeginDrag() { dragging_ = true; }

void TextSelection::EndDrag() { dragging_ = false; }

bool TextSelection::DragScrollDue(uint32_t now) {
  // A yes at tick 100 stores 101, which is itself refused, so the next yes comes at 102 at the
  // earliest.
  if (now <= nextScrollTick_) return false;
  nextScrollTick_ = now + 1;
  return true;
}
