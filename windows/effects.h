// Transition effects: the new image of a view, already rendered in its offscreen chain, brought
// to the screen at once, as a dissolve, or step by step in one of twelve geometries.
//
// - A transition effect is a native record held by a "pointer" value; Interfac/Effects keeps the
//   set of live records and accepts a value only while its record is in it. Finishing an effect
//   frees the record and empties the value, so an ended effect is kernel error 2, never freed
//   memory.
#pragma once

#include "graphics/rect.h"
#include "kernel/module.h"

class ObjWindow;

// Copies the rect from the view's final offscreen to the current DC, through the offscreen's mask
// in the view's transfer mode; kernel error 2 when the view has no offscreen chain.
void CopyBitsFromOffscreen(ObjWindow* view, const Rect& r);
