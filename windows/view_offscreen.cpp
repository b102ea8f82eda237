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

// --- the cache state of a view ---

void OffscreenCache::SetLevel(int16_t level) { level_ = level; }

void OffscreenCache::AdoptChain(OffscreenPort* chain) { own_ = drawing_ = chain; }

void OffscreenCache::DeleteChain() {
  DeleteOffscreen(own_);
  own_ = nullptr;
}

void OffscreenCache::Join(ObjWindow* owner, OffscreenPort* root, OffscreenPort* drawing) {
  owner_ = owner;
  root_ = root;
  drawing_ = drawing;
}

void OffscreenCache::Detach() {
  owner_ = nullptr;
  own_ = root_ = drawing_ = nullptr;
}

void OffscreenCache::ForgetDrawingLevel() { drawing_ = nullptr; }

// --- the caches of a tree ---

int16_t ObjWindow::OffscreenChainLength() const {
  if (!OwnsOffscreen()) return 0;
  int16_t length = 0;
  for (OffscreenPort* level = offscreen.Own(); level; level = level->nextLevel) length++;
  return length;
}

void ObjWindow::SetOffscreenOwner(ObjWindow* newOwner, ObjWindow* expectedOwner) {
  if (offscreen.Owner() != expectedOwner) return;
  if (!newOwner) {
    offscreen.Join(nullptr, nullptr, nullptr);
  } else {
    const bool own = newOwner == this;
    OffscreenPort* drawing = own ? offscreen.Own() : links.Parent()->offscreen.Drawing();
    OffscreenPort* root = own ? LastLevel(offscreen.Own()) : links.Parent()->offscreen.Root();
    offscreen.Join(newOwner, root, Advance(drawing, static_cast<int16_t>(offscreen.Level() - 1)));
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
    offscreen.AdoptChain(NewOffscreen(rect, depth, this, count, palette));
    SetOffscreenOwner(this, offscreen.Owner());
    InvalRect(rect, true, false);
  } else if (count == 0 && OwnsOffscreen()) {
    offscreen.DeleteChain();
    ObjWindow* enclosing = IsTopLevel() || !links.Parent() ? nullptr : links.Parent()->offscreen.Owner();
    SetOffscreenOwner(enclosing, this);
    InvalRect(rect, true, false);
  }
}

void ObjWindow::SetOffscreenLevel(int16_t level) {
  offscreen.SetLevel(level);
  if (!offscreen.Owner()) return;
  OffscreenPort* start = OwnsOffscreen() ? offscreen.Own() : links.Parent()->offscreen.Drawing();
  if (Advance(start, static_cast<int16_t>(level - 1)) == offscreen.Drawing()) return;
  if (visibility.Shown()) InvalView();
  SetOffscreenOwner(offscreen.Owner(), offscreen.Owner());
  if (visibility.Shown()) InvalView();
}

void ObjWindow::WindowSizeUpdate(int32_t, int32_t) {
  rects.NoteSizeFollowed(GetSize());
  if (!OwnsOffscreen()) return;
  int16_t length = OffscreenChainLength();
  SetOffscreen(0);
  SetOffscreen(length);
}
