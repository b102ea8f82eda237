// Sprites: an image moved over a view with a save-under of what it hides, and the animation of a
// rect's image along a path of points.
#pragma once

#include <cstdint>

#include "graphics/point.h"
#include "graphics/rect.h"
#include "kernel/value.h"

class ObjWindow;
class OffscreenPort;

// A position coordinate that stands for no position (both coordinates).
constexpr int16_t kNoPosition = -0x8000;

// The image and save-under (both the sprite's size), the home rect and the anchor that stands
// for it (view coordinates), and the transfer mode the image is drawn in.
struct Sprite {
  OffscreenPort* image;
  OffscreenPort* saveUnder;
  Rect home;
  Point anchor;
  int32_t mode;
};

// Moves the sprite drawn at `current` to `position` (home when there is none), having been at
// `previous` (none for the first move): the background it uncovers comes back from the
// save-under, the one it covers is saved, and the image is drawn. On a view cached in an
// offscreen the move happens there and the union of both places is copied to the screen.
// Answers the new current rect.
Rect MoveSprite(ObjWindow* view, const Sprite& sprite, const Rect& current, Point position, Point previous);

// animate-rect (rect, path, step, ticks per frame, transfer mode, source window or NIL, stop
// option): a method of the window class.
Value MethodAnimateRect(Value rect, Value path, Value step, Value ticks, Value mode, Value source, Value stop);
