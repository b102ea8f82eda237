// Clipping the current DC to a rect or region of the current port.
#pragma once

#include "graphics/rect.h"
#include "kernel/value.h"

// Intersects the current DC's clip with the rect.
void SectClipRect(const Rect& r);

// Registers the clip methods (clip-rect) on the window class.
void DefineClippingMethods(Value windowClass);
