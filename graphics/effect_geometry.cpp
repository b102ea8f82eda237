// The geometry of the transition effects: the rects of each step routine, the blinds line order,
// the dissolve's cells and the clip shapes, computed from plain numbers.
#include "graphics/effect_geometry.h"

#include <algorithm>
#include <utility>

namespace {
// The order in which a dissolve visits the 64 cell offsets of a row.
constexpr int16_t kDissolvePermutation[64] = {
    53, 37, 14, 25, 7,  54, 19, 28, 22, 43, 34, 29, 51, 23, 50, 26, 24, 20, 18, 2,  39, 46,
    31, 48, 47, 8,  60, 52, 1,  45, 61, 36, 9,  6,  56, 59, 55, 38, 41, 5,  17, 11, 21, 12,
    57, 13, 32, 30, 42, 62, 49, 15, 4,  16, 33, 27, 10, 63, 35, 58, 44, 3,  40, 0};
// This is the table's length as well as the distance between repeats along a row, so the
// remainders in DissolveCells stay valid indexes.
constexpr int32_t kDissolvePasses = 64;

int32_t Width(const Rect& r) { return r.right - r.left; }
int32_t Height(const Rect& r) { return r.bottom - r.top; }
// The part of a length that a step has reached.
int32_t Scaled(int32_t step, int32_t length) { return FloorDiv(step * length, kEffectSteps); }

// Collects the operations in the order they are to be carried out. That order matters where a
// scroll is followed by a copy over the strip it leaves.
class Plan {
 public:
  // The same rect on both sides makes the new image appear in place, unstretched.
  void Reveal(const Rect& r) { Copy(r, r); }
  void Copy(const Rect& source, const Rect& destination) {
    // Dropping empty rects here lets the step routines pass on whatever their arithmetic gives,
    // such as the zero-height strip of step 0.
    if (!EmptyRect(source) && !EmptyRect(destination)) ops.push_back({EffectOp::kCopy, source, destination, 0, 0});
  }
  void Scroll(const Rect& r, int32_t dx, int32_t dy) {
    if (!EmptyRect(r) && (dx || dy)) ops.push_back({EffectOp::kScroll, r, r, dx, dy});
  }
  std::vector<EffectOp> ops;
};

// R shrunk about its centre to the part a step has reached, on the axes the argument names
// (0 both, 1 horizontal, 2 vertical); the halving rounds toward zero.
Rect CentredPart(const Rect& r, int16_t a, int32_t step) {
  Rect z = r;
  if (a == 0 || a == 2) {
    // With top 0, bottom 100 and step 128, c is 50 and the part runs from 25 to 75. An axis that
    // is not named keeps its full length.
    int32_t c = Scaled(step, Height(r));
    z.top = (r.top + r.bottom - c) / 2;
    z.bottom = (r.top + r.bottom + c) / 2;
  }
  if (a == 0 || a == 1) {
    int32_t e = Scaled(step, Width(r));
    z.left = (r.left + r.right - e) / 2;
    z.right = (r.left + r.right + e) / 2;
  }
  return z;
}

void CenterIn(Plan& plan, const Rect& r, int16_t a, int32_t s) {
  if (a == 0 || a == 2) {
    // Half of the reached length goes to each edge, so the bands meet in the middle. At step 128 a
    // height of 100 gives 50, then 25: rows 0 to 25 and 75 to 100. The bands are drawn again from
    // the edge, so the previous step is not needed.
    int32_t c = FloorDiv(Scaled(s, Height(r)), 2);
    plan.Reveal(MakeRect(r.left, r.top, r.right, r.top + c));
    plan.Reveal(MakeRect(r.left, r.bottom - c, r.right, r.bottom));
  }
  if (a == 0 || a == 1) {
    int32_t e = FloorDiv(Scaled(s, Width(r)), 2);
    plan.Reveal(MakeRect(r.left, r.top, r.left + e, r.bottom));
    plan.Reveal(MakeRect(r.right - e, r.top, r.right, r.bottom));
  }
}

// Only the first step draws: every other cell of a checkerboard, the rest comes at the finish.
void Checkerboard(Plan& plan, const Rect& r, int32_t cell, int32_t previous) {
  // The cell size is a divisor below, so a value under 1 has to leave here.
  if (previous != 0 || cell < 1) return;
  // Rounded up to count a partial cell at the edge: a width of 23 with cells of 5 gives 5 columns.
  // SectRect then trims that cell to the rect.
  int32_t columns = FloorDiv(Width(r) + cell - 1, cell), rows = FloorDiv(Height(r) + cell - 1, cell);
  for (int32_t i = 0; i < rows; i++)
    for (int32_t j = i & 1; j < columns; j += 2) {
      Rect c = MakeRect(r.left + j * cell, r.top + i * cell, r.left + (j + 1) * cell, r.top + (i + 1) * cell);
      plan.Reveal(SectRect(c, r));
    }
}

void CoverSides(Plan& plan, const Rect& r, int16_t a, int32_t s) {
  Rect to = r, from = r;
  int32_t g = Scaled(s, Height(r)), e = Scaled(s, Width(r));
  // The low two bits choose the vertical side (1 top, 2 bottom), the next two the horizontal one
  // (4 left, 8 right), and one of each makes a corner. The image slides in with its far part
  // first: at step 64 of a height of 100, source rows 75 to 100 land on rows 0 to 25.
  if ((a & 3) == 1) to.bottom = r.top + g, from.top = r.bottom - g;
  if ((a & 3) == 2) to.top = r.bottom - g, from.bottom = r.top + g;
  if ((a & 12) == 4) to.right = r.left + e, from.left = r.right - e;
  if ((a & 12) == 8) to.left = r.right - e, from.right = r.left + e;
  plan.Copy(SectRect(from, r), SectRect(to, r));
}

// The old image moves on by the strip the new one brings in; a lower step moves nothing back.
void PushSides(Plan& plan, const Rect& r, int16_t a, int32_t s0, int32_t s) {
  Rect from = r, to = r;
  int32_t h = Height(r), w = Width(r), d;
  // Unlike the other side effects, this one takes a single direction; any other argument shows the
  // whole image at once.
  switch (a) {
    case 1:
      // For a height of 100 going from step 64 to 128, source rows 50 to 75 enter at rows 0 to 25
      // after the screen has moved down by 25. The rows 75 to 100 brought in earlier then lie just
      // below them.
      from.top = r.top + Scaled(kEffectSteps - s, h);
      from.bottom = r.top + Scaled(kEffectSteps - s0, h);
      // The shift is the difference of two rounded positions, not a rounded difference, so the
      // strips of successive steps join without gaps.
      d = from.bottom - from.top;
      to.bottom = r.top + d;
      if (d > 0) plan.Scroll(r, 0, d);
      break;
    case 2:
      from.top = r.top + Scaled(s0, h);
      from.bottom = r.top + Scaled(s, h);
      d = from.bottom - from.top;
      to.top = r.bottom - d;
      if (d > 0) plan.Scroll(r, 0, -d);
      break;
    case 4:
      from.left = r.left + Scaled(kEffectSteps - s, w);
      from.right = r.left + Scaled(kEffectSteps - s0, w);
      d = from.right - from.left;
      to.right = r.left + d;
      if (d > 0) plan.Scroll(r, d, 0);
      break;
    case 8:
      from.left = r.left + Scaled(s0, w);
      from.right = r.left + Scaled(s, w);
      d = from.right - from.left;
      to.left = r.right - d;
      if (d > 0) plan.Scroll(r, -d, 0);
      break;
    default:
      plan.Reveal(r);
      return;
  }
  // Copied after the scroll, since the strip would otherwise be moved along with the old image.
  plan.Copy(from, to);
}

void RevealSides(Plan& plan, const Rect& r, int16_t a, int32_t s0, int32_t s) {
  Rect scrolled = r, across = r, down = r;
  int32_t dx = 0, dy = 0;
  int32_t g0 = Scaled(s0, Height(r)), g = Scaled(s, Height(r));
  int32_t e0 = Scaled(s0, Width(r)), e = Scaled(s, Width(r));
  // The scrolled rect is the part still showing the old image. For a height of 100 from step 64 to
  // 128, rows 25 to 100 move down by 25 and rows 0 to 50 show the new image.
  if ((a & 3) == 1) down.bottom = r.top + g, scrolled.top = r.top + g0, dy = g - g0;
  if ((a & 3) == 2) down.top = r.bottom - g, scrolled.bottom = r.bottom - g0, dy = g0 - g;
  if ((a & 12) == 4) across.right = r.left + e, scrolled.left = r.left + e0, dx = e - e0;
  if ((a & 12) == 8) across.left = r.right - e, scrolled.right = r.right - e0, dx = e0 - e;
  plan.Scroll(scrolled, dx, dy);
  // An axis that did not move is skipped: without a horizontal direction, across is still the
  // whole rect and would reveal everything at once.
  if (dx) plan.Reveal(across);
  if (dy) plan.Reveal(down);
}

void WipeSides(Plan& plan, const Rect& r, int16_t a, int32_t s) {
  Rect d = r;
  if ((a & 3) == 1) d.bottom = r.top + Scaled(s, Height(r));
  if ((a & 3) == 2) d.top = r.bottom - Scaled(s, Height(r));
  if ((a & 12) == 4) d.right = r.left + Scaled(s, Width(r));
  if ((a & 12) == 8) d.left = r.right - Scaled(s, Width(r));
  // With both axes set the result is a rectangle growing from a corner: 200 by 100 with argument 5
  // at step 128 reveals the 100 by 50 at the top left.
  plan.Reveal(SectRect(d, r));
}

void WipeSlash(Plan& plan, const Rect& r, int16_t a, int32_t s0, int32_t s) {
  // The steps between are drawn too, because the slanted edge is built from the rects of
  // successive steps and a skipped one would leave its stair out.
  for (int32_t i = s0 + 1; i <= s; i++) {
    // On a 256 by 256 rect at the origin, i = 64 gives 68 for both. With argument 1 the lower rect
    // is rows 188 to 256 from column 68 on, and the upper one is rows 0 to 68 up to column 188.
    int32_t g = Scaled(i, Height(r)) + 4, t = Scaled(i, Width(r)) + 4;
    Rect lower = r, upper = r;
    lower.top = r.bottom - g;
    upper.bottom = r.top + g;
    if (a == 1) {
      lower.left = r.left + t;
      upper.right = r.right - t;
    } else {
      lower.right = r.right - t;
      upper.left = r.left + t;
    }
    plan.Reveal(SectRect(lower, r));
    plan.Reveal(SectRect(upper, r));
  }
}

void Blinds(Plan& plan, const EffectShape& e, int32_t s0, int32_t s) {
  if (!e.lines) return;
  const Rect& r = e.rect;
  int32_t count = static_cast<int32_t>(e.lines->size());
  // Both ends use the same formula, so one step begins where the last one stopped: with 100 lines,
  // steps 64 to 128 draw entries 25 to 49. The clamps keep the indexes inside the list.
  int32_t first = std::max(FloorDiv(s0 * count, kEffectSteps), 0);
  int32_t end = std::min(FloorDiv(s * count, kEffectSteps), count);
  for (int32_t i = first; i < end; i++) {
    int32_t line = (*e.lines)[i];
    Rect d = e.argument ? MakeRect(line, r.top, line + 1, r.bottom) : MakeRect(r.left, line, r.right, line + 1);
    plan.Reveal(SectRect(d, r));
  }
}
}  // namespace

int32_t FloorDiv(int32_t a, int32_t b) {
  // C++ division truncates toward zero, so a negative inexact quotient needs one less: -7 / 2
  // gives -3, corrected to -4.
  int32_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Blinds, push, reveal and slash draw only the change since s0, so s0 must be the step the screen
// really shows. The checkerboard uses s0 just to recognise its first step, and the other kinds
// depend on s alone.
std::vector<EffectOp> PlanEffectStep(const EffectShape& e, int32_t s0, int32_t s) {
  Plan plan;
  const Rect& r = e.rect;
  const int16_t a = e.argument;
  switch (e.kind) {
    case EffectKind::kCopyMask:
      plan.Reveal(SectRect(e.viewRect, r));
      break;
    case EffectKind::kBlinds:
      Blinds(plan, e, s0, s);
      break;
    case EffectKind::kCenterIn:
      CenterIn(plan, r, a, s);
      break;
    case EffectKind::kCenterOut:
      plan.Reveal(SectRect(CentredPart(r, a, s), r));
      break;
    case EffectKind::kCheckerboard:
      Checkerboard(plan, r, a, s0);
      break;
    case EffectKind::kCoverSides:
      CoverSides(plan, r, a, s);
      break;
    case EffectKind::kPushSides:
      PushSides(plan, r, a, s0, s);
      break;
    case EffectKind::kRevealSides:
      RevealSides(plan, r, a, s0, s);
      break;
    case EffectKind::kWipeSides:
      WipeSides(plan, r, a, s);
      break;
    case EffectKind::kWipeSlash:
      WipeSlash(plan, r, a, s0, s);
      break;
    case EffectKind::kZoomOut: {
      Rect v = SectRect(e.viewRect, r);
      // A centred part of the new image is stretched over the view, so it starts strongly enlarged
      // and reaches its own size when the part is the whole rect.
      plan.Copy(SectRect(CentredPart(r, a, s), v), v);
      break;
    }
    case EffectKind::kZoomIn: {
      Rect v = SectRect(e.viewRect, r);
      // The reverse mapping: the whole view is shrunk into a centred part that grows with the
      // step.
      plan.Copy(v, SectRect(CentredPart(r, a, s), v));
      break;
    }
  }
  // The list is a member of a local object, so a plain return would copy it.
  return std::move(plan.ops);
}

int32_t BlindsLineCount(const Rect& r, int16_t argument) { return std::max(argument ? Width(r) : Height(r), 0); }

std::vector<int16_t> BlindsLines(int32_t count, int16_t stride, int32_t (*random)()) {
  std::vector<int16_t> lines(static_cast<size_t>(std::max(count, 0)));
  if (stride < 0) {
    for (int32_t i = 0; i < count; i++) lines[i] = static_cast<int16_t>(i);
    // Each position swaps with itself or a later one, which keeps every line in the list once. The
    // generator must not return negative numbers, or the index would fall before r.
    for (int32_t r = 0; r + 1 < count; r++) std::swap(lines[r], lines[r + random() % (count - r)]);
    return lines;
  }
  int32_t p = 0, start = 0;
  for (int32_t r = 0; r < count; r++) {
    lines[r] = static_cast<int16_t>(p);
    p += stride;
    // Seven lines with a stride of 3 come out as 0, 3, 6, 1, 4, 2, 5. The stride must be at least
    // 1 for each line to appear once.
    if (p >= count) p = ++start;
  }
  return lines;
}

std::vector<POINT> DissolveCells(const Rect& r) {
  std::vector<POINT> cells;
  // Cells are numbered on a grid counted from coordinate 0, not from the rect, and the last one is
  // included: left 12 and right 33 give columns 2 to 6. Outer cells can therefore reach past the
  // rect.
  int32_t firstColumn = FloorDiv(r.left, kDissolveCell), lastColumn = FloorDiv(r.right, kDissolveCell);
  int32_t firstRow = FloorDiv(r.top, kDissolveCell), lastRow = FloorDiv(r.bottom, kDissolveCell);
  for (int32_t p = 0; p < kDissolvePasses; p++)
    for (int32_t row = firstRow; row <= lastRow; row++) {
      int32_t k = (row - firstRow) % kDissolvePasses;
      // The row picks where it enters the permutation and the pass moves on from there, so
      // neighbouring rows differ. Over the 64 passes a row meets each offset once, and the stride
      // of 64 below repeats it across wide rects, so no cell comes twice.
      int32_t start = firstColumn + kDissolvePermutation[(kDissolvePermutation[k] + p) % kDissolvePasses];
      for (int32_t column = start; column <= lastColumn; column += kDissolvePasses) cells.push_back({column, row});
    }
  return cells;
}

EffectClip EffectClipShape(int16_t variant, const Rect& r, int32_t step) {
  // Zeroed, so a variant that matches neither branch returns kNone.
  EffectClip clip{};
  const int32_t w = Width(r), h = Height(r);
  if (variant >= 0 && variant <= 3) {
    // The right angle at a corner of (0, 0, w, h), its legs pointing into the rect.
    const int32_t legH = FloorDiv(2 * step * w, kEffectSteps), legV = FloorDiv(2 * step * h, kEffectSteps);
    // The corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3
    // bottom left. The signs turn the legs inward from there.
    const int32_t cornerH = (variant == 1 || variant == 2) ? w : 0, cornerV = variant >= 2 ? h : 0;
    const int32_t signH = cornerH ? -1 : 1, signV = cornerV ? -1 : 1;
    clip.kind = EffectClip::kTriangle;
    clip.triangle[0] = {cornerH, cornerV};
    // The legs reach twice the rect's size at step 256. At step 128 they equal its sides and the
    // triangle covers just half of it; the doubled length takes the slanted edge out to the
    // opposite corner.
    clip.triangle[1] = {cornerH + signH * legH, cornerV};
    clip.triangle[2] = {cornerH, cornerV + signV * legV};
  } else if (variant == 4 || variant == 5) {
    // k runs from the whole size at step 0 through 0 at the middle to minus the size at the end.
    const int32_t kw = FloorDiv((kEffectSteps - 2 * step) * w, kEffectSteps);
    const int32_t kh = FloorDiv((kEffectSteps - 2 * step) * h, kEffectSteps);
    const int32_t sign = variant == 4 ? -1 : 1;
    clip.kind = variant == 4 ? EffectClip::kEllipse : EffectClip::kHole;
    // For variant 4 and a width of 100, step 0 moves both sides in by 50 to a point, step 128
    // gives R itself, and step 256 moves them out by 50. The ellipse is then twice R's size,
    // enough to cover its corners. Variant 5 flips the sign and runs from that size down to a
    // point.
    clip.ellipse = MakeRect(r.left - sign * (kw / 2), r.top - sign * (kh / 2), r.right + sign * (kw / 2),
                            r.bottom + sign * (kh / 2));
  }
  return clip;
}
