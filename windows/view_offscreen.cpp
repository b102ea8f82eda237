// Offscreen caches of view trees: a window that owns a chain of offscreen levels caches the
// drawing of its whole tree; every view of the tree draws into one level of its owner's chain.
#include "windows/window.h"

#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/update_pipeline.h"

namespace {

// The level `steps` further along the chain, never past its end.
OffscreenPort* Advance(OffscreenPort* level, int16_t steps) {
  for (; level && steps > 0 && level->nextLevel; steps--) level = level->nextLevel;
  return level;
}

OffscreenPort* LastLevel(OffscreenPort* level) { return Advance(level, INT16_MAX); }

int16_t ShortValue(Value v) { return IsInteger(v) ? static_cast<int16_t>(ValueToLong(v)) : 0; }

}  // namespace

int16_t ObjWindow::OffscreenChainLength() const {
  if (!OwnsOffscreen()) return 0;
  int16_t length = 0;
  for (OffscreenPort* level = ownOffscreen; level; level = level->nextLevel) length++;
  return length;
}

void ObjWindow::SetOffscreenOwner(ObjWindow* newOwner, ObjWindow* expectedOwner) {
  if (offscreenOwner != expectedOwner) return;
  offscreenOwner = newOwner;
  if (!newOwner) {
    drawingOffscreen = rootOffscreen = nullptr;
  } else {
    if (newOwner == this) {
      drawingOffscreen = ownOffscreen;
      rootOffscreen = LastLevel(ownOffscreen);
    } else {
      drawingOffscreen = links.Parent()->drawingOffscreen;
      rootOffscreen = links.Parent()->rootOffscreen;
    }
    drawingOffscreen = Advance(drawingOffscreen, static_cast<int16_t>(offscreenLevel - 1));
  }
  for (ObjWindow* child = links.FirstChild(); child; child = child->links.NextSibling())
    child->SetOffscreenOwner(newOwner, expectedOwner);
}

// The depth and palette of a new chain are the values of offscreen-depth and offscreen-palette
// seen from the window's object.
void ObjWindow::SetOffscreen(int16_t count) {
  if (count != 0 && !OwnsOffscreen()) {
    Value object = boundInstance;
    int16_t depth = ShortValue(GetSymbolValueIn(object, windowSymbols.offscreenDepth));
    Value palette = GetSymbolValueIn(object, windowSymbols.offscreenPalette);
    if (palette == NO_VALUE) palette = NIL;
    ownOffscreen = NewOffscreen(rect, depth, this, count, palette);
    drawingOffscreen = ownOffscreen;
    SetOffscreenOwner(this, offscreenOwner);
    InvalRect(rect, true, false);
  } else if (count == 0 && OwnsOffscreen()) {
    DeleteOffscreen(ownOffscreen);
    ownOffscreen = nullptr;
    ObjWindow* enclosing = IsTopLevel() || !links.Parent() ? nullptr : links.Parent()->offscreenOwner;
    SetOffscreenOwner(enclosing, this);
    InvalRect(rect, true, false);
  }
}

void ObjWindow::SetOffscreenLevel(int16_t level) {
  offscreenLevel = level;
  if (!offscreenOwner) return;
  OffscreenPort* start = OwnsOffscreen() ? ownOffscreen : links.Parent()->drawingOffscreen;
  if (Advance(start, static_cast<int16_t>(level - 1)) == drawingOffscreen) return;
  if (visible) InvalView();
  SetOffscreenOwner(offscreenOwner, offscreenOwner);
  if (visible) InvalView();
}

void ObjWindow::WindowSizeUpdate(int32_t, int32_t) {
  if (!OwnsOffscreen()) return;
  int16_t length = OffscreenChainLength();
  SetOffscreen(0);
  SetOffscreen(length);
}
