// The geometry of the transition effects as plain numbers: which rects each step copies or
// scrolls, the blinds line order, the dissolve's cell order and the growing clip shapes.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/rect.h"

constexpr int32_t kEffectSteps = 256;  // every effect runs from step 0 to step 256

enum class EffectKind : uint8_t {
  kCopyMask,
  kBlinds,
  kCenterIn,
  kCenterOut,
  kCheckerboard,
  kCoverSides,
  kPushSides,
  kRevealSides,
  kWipeSides,
  kWipeSlash,
  kZoomOut,
  kZoomIn,
};

// One drawing operation of a step. A copy takes `source` (view coordinates, mapped into the
// offscreen owner by the caller) from the new image onto `destination` on the screen, stretched
// when the sizes differ; a scroll moves the screen pixels of `destination` by (dx, dy) inside it.
struct EffectOp {
  enum Kind : uint8_t { kCopy, kScroll } kind;
  Rect source;
  Rect destination;
  int32_t dx;
  int32_t dy;
};

// What a step routine needs of its effect.
struct EffectShape {
  EffectKind kind;
  Rect rect;                         // the effect's rect in the view's coordinates
  int16_t argument;                  // direction, cell size or orientation
  Rect viewRect;                     // the view's port rect
  const std::vector<int16_t>* lines; // the blinds line order; null for the other effects
};

// a / b rounded down, for b > 0.
int32_t FloorDiv(int32_t a, int32_t b);

// The operations of the step routine drawing `step` after `previous`; empty rects are left out.
std::vector<EffectOp> PlanEffectStep(const EffectShape& effect, int32_t previous, int32_t step);

// Blinds: one line a column when the argument is non-zero, else one a row.
int32_t BlindsLineCount(const Rect& r, int16_t argument);
// The order of the lines: a negative stride shuffles 0 .. count - 1 with the generator; another
// takes 0, stride, 2 * stride, ... and starts again at 1, 2, ... whenever count is reached.
std::vector<int16_t> BlindsLines(int32_t count, int16_t stride, int32_t (*random)());

// The 5 x 5 cells (column, row) of a dissolve over the rect, in the order they are copied: 64
// passes, each row starting at its own offset of the permutation.
constexpr int32_t kDissolveCell = 5;
std::vector<POINT> DissolveCells(const Rect& r);

// The clip of an effect's variant at a step: 0 to 3 a triangle growing from a corner of the port,
// 4 an ellipse growing from R's centre, 5 R less a shrinking ellipse; none for other variants.
struct EffectClip {
  enum Kind : uint8_t { kNone, kTriangle, kEllipse, kHole } kind;
  POINT triangle[3];
  Rect ellipse;
};
EffectClip EffectClipShape(int16_t variant, const Rect& r, int32_t step);
