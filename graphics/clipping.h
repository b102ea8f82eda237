// Clipping the current DC to a rect or region of the current port.
#pragma once

#include "graphics/rect.h"
#include "kernel/value.h"

// Intersects the current DC's clip with the rect.
void SectClipRect(const Rect& r);

// Registers the clip and invalidation methods (clip-rect, inval-rect, inval-window, inval-view,
// valid-rect) on the window class.
void DefineClippingMethods(Value windowClass);
