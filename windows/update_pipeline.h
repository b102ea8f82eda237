// The update pipeline: only top-level windows paint. A repaint walks the view tree back to front
// inside the update area, starting at the deepest view that covers it opaquely; each view is
// copied from its offscreen cache when one holds it, else sent paint. Invalidation marks what the
// caches must redraw and what the top-level window must repaint.
#pragma once

#include "graphics/rect.h"

class ObjWindow;
class OffscreenPort;

// A paint in progress: the rect (view coordinates), the ancestor at which the drawable area stops
// (null: no clip is set), and whether the view's native content is drawn after paint.
struct PaintRequest {
  Rect rect;
  ObjWindow* stop;
  bool drawNative;
};

// The request of the paint in progress and the view being sent paint; null outside a paint (they
// are put back when the paint ends or a throw passes).
extern const PaintRequest* CurrentPaintRequest;
extern ObjWindow* PaintingView;

// The part of the port rect that the ancestors do not cut off.
Rect GetVisibleRect(const ObjWindow* view);
// The same for the view rect; everything for the view being rendered elsewhere.
Rect GetVisibleViewRect(const ObjWindow* view);
// Where the view may draw: inside its frame unless `whole`, cut by its ancestors up to `stop`.
Rect GetDrawableRect(const ObjWindow* view, bool whole, const ObjWindow* stop);
// The deepest view from which a repaint of r (view coordinates) can start because it paints all of
// it opaquely; with `level`, only views drawn into that offscreen level count. Null when none.
ObjWindow* FindCoveringView(ObjWindow* view, const Rect& r, bool checkOwnOffscreen, const OffscreenPort* level);
ObjWindow* FindCoveringViewOrSelf(ObjWindow* view, const Rect& r, bool checkOwnOffscreen, const OffscreenPort* level);
// Clips the current port to where the view may draw inside r, less its opaque children (and its
// opaque front siblings with `siblings`) unless `whole`; no clip when nothing is left.
void ClipToView(ObjWindow* view, const Rect& r, const ObjWindow* stop, bool whole, bool siblings);
// Erases the view and sends it paint (then edit-paint or draw-frame) on the current port.
void PaintView(ObjWindow* view, const PaintRequest& request);
// Brings every offscreen cache of the tree up to date inside the caches' dirty rects.
void RefreshOffscreens(ObjWindow* view);
// The same for an owner whose cache content alone changed (a movie's new frame): its request for
// a plain copy on the next repaint stays as it was, unless a handler destroyed the owner meanwhile.
void RefreshOffscreensKeepingCopyRequest(ObjWindow* owner);
// Paints the view and its descendants inside r (view coordinates); `behind` paints every view
// rather than copying caches; with a drawing view the tree is drawn through it (into an offscreen).
void UpdateViewTree(ObjWindow* view, const Rect& r, bool behind, ObjWindow* drawingView);
// Invalidates again, in their top-level windows, the areas of the paints that ran while language
// handlers were blocked (an alert was up), so that they are painted with their handlers; runs no
// language code.
void InvalidateOwedRepaints();
// Grows the dirty rects of the caches that hold the view, up through every enclosing owner; the
// chain of the first owner starts at `first` (else at the view's drawing level). With `flag` the
// owner copies its cache to the screen plainly on the next repaint; without, that request ends.
void AddOffscreenDirtyRect(ObjWindow* view, const Rect& r, OffscreenPort* first, bool flag);
// A new offscreen of the rect (view coordinates) holding the view drawn as on the screen, with
// what lies behind it where it does not paint opaquely.
OffscreenPort* MakeViewOffscreen(const Rect& r, int16_t depth, ObjWindow* view);
