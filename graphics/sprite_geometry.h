// The geometry of moving sprites as plain numbers: the positions of a path's frames and the
// strips a small move restores and saves.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/point.h"
#include "graphics/rect.h"

// The positions of the frames from one point to the next, the last one the end point: as many
// frames as the longer difference needs at `step` pixels a frame (0 taken as 1), none between
// equal points; differences and positions are 16-bit, quotients truncated.
std::vector<Point> PathSteps(Point from, Point to, int16_t step);

// A part of the sprite: in the sprite's own (0, 0, w, h) and in the view.
struct SpriteStrip {
  Rect local;
  Rect view;
};

// The strips of a move by (dx, dy) from the current rect, no larger than the sprite: the column
// and the row of the current rect that the sprite uncovers (restored from the save-under), and
// the column and the row of the new rect that it newly covers (saved into it). A view part left of
// 0 is cut there and its local part shifted as much.
struct SpriteStrips {
  SpriteStrip restoreColumn, restoreRow, saveColumn, saveRow;
};
SpriteStrips SmallMoveStrips(const Rect& current, int32_t dx, int32_t dy);
