// Pens replaced in a DC, and the screen's DC held for a scope.
#include "graphics/dc_state.h"

#include "kernel/program.h"

void SelectNewPen(HDC dc, const LOGPEN& pen) {
  HPEN fresh = CreatePenIndirect(&pen);
  HGDIOBJ replaced = SelectObject(dc, fresh);
  DeleteObject(replaced ? replaced : fresh);
}

ScreenDC::ScreenDC(HPALETTE palette, bool ownsPalette)
    : dc_(GetDC(DialogOwner)), palette_(palette), ownsPalette_(ownsPalette) {
  if (!palette_) return;
  previous_ = SelectPalette(dc_, palette_, FALSE);
  RealizePalette(dc_);
}

ScreenDC::~ScreenDC() {
  if (palette_) SelectPalette(dc_, previous_, FALSE);
  ReleaseDC(DialogOwner, dc_);
  if (palette_ && ownsPalette_) DeleteObject(palette_);
}
