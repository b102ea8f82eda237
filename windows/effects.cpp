// Transition effects: copy-bits, dissolves and the stepped effects, each copying parts of a view's
// final offscreen to the current DC. An effect is a native record the language holds as a
// "pointer" value until it is finished; finishing frees it and empties the value.
#include "windows/effects.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "graphics/effect_geometry.h"
#include "graphics/offscreen.h"
#include "graphics/point.h"
#include "graphics/region.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kprocess.h"
#include "kernel/math_primitives.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/scroll.h"
#include "windows/window.h"
#include "windows/window_methods.h"

namespace {

struct EffectRecord {
  Rect rect;  // in the view's coordinates
  int16_t currentStep;
  int16_t argument;
  int16_t clipVariant;  // -1 none, 0 to 5 the shapes of EffectClipShape
  EffectKind kind;
  std::vector<int16_t> lines;  // the blinds line order
};

// The records not finished yet: a value is an effect only while its record is here.
std::unordered_set<EffectRecord*> liveEffects;

ObjWindow* Self() { return SelfWindow(); }

// The offscreen the new image is copied from; kernel error 2 with the view's object without one.
OffscreenPort* FinalOffscreen(ObjWindow* view) {
  if (!view->offscreen.Owner() || !view->offscreen.Root() || !view->offscreen.Root()->hdc)
    RaiseError(kErrBadArgument, ValueOfPeer(view));
  return view->offscreen.Root();
}

// Copies the source rect of the new image (view coordinates) onto the destination on the screen.
void CopyFromOffscreen(ObjWindow* view, const Rect& source, const Rect& destination) {
  OffscreenPort* final = FinalOffscreen(view);
  CopyBits(final->hdc, nullptr, CurrentDC(), view->MapRectTo(view->offscreen.Owner(), source), destination, SRCCOPY);
}

int16_t ShortArgument(Value v) { return v == NIL ? 0 : ValueToShort(v); }
Rect RectArgument(ObjWindow* view, Value r) { return r == NIL ? view->rect : ValueToRect(r); }

EffectRecord* ValueToEffect(Value effect) {
  if (GetTag(effect) == TAG_POINTER && PointerTypeOf(effect).Index() == kGenericPointerType) {
    auto* record = static_cast<EffectRecord*>(PointerType::GetRawPointer(effect));
    if (liveEffects.count(record)) return record;
  }
  RaiseError(kErrBadArgument, effect);
}

Value NewEffect(EffectKind kind, int16_t argument, int16_t clipVariant, Value rect) {
  ObjWindow* view = Self();
  const Rect r = RectArgument(view, rect);
  view->ResetClip();
  auto record = std::make_unique<EffectRecord>(EffectRecord{r, 0, argument, clipVariant, kind, {}});
  Value effect = NewGenericPointer(record.get());
  liveEffects.insert(record.get());
  record.release();
  return effect;
}

// Selects the growing clip of the variant into the current DC, in device units.
void ClipToVariant(const EffectRecord& e, int32_t step) {
  const EffectClip shape = EffectClipShape(e.clipVariant, e.rect, step);
  HDC dc = CurrentDC();
  HRGN clip = nullptr;
  if (shape.kind == EffectClip::kTriangle) {
    POINT corners[3] = {shape.triangle[0], shape.triangle[1], shape.triangle[2]};
    LPtoDP(dc, corners, 3);
    clip = CreatePolygonRgn(corners, 3, ALTERNATE);
  } else if (shape.kind != EffectClip::kNone) {
    POINT box[2] = {{shape.ellipse.left, shape.ellipse.top}, {shape.ellipse.right, shape.ellipse.bottom}};
    LPtoDP(dc, box, 2);
    clip = CreateEllipticRgn(box[0].x, box[0].y, box[1].x, box[1].y);
    if (shape.kind == EffectClip::kHole) {
      POINT whole[2] = {{e.rect.left, e.rect.top}, {e.rect.right, e.rect.bottom}};
      LPtoDP(dc, whole, 2);
      RegionOwner hole(clip);
      clip = CreateRectRgn(whole[0].x, whole[0].y, whole[1].x, whole[1].y);
      CombineRgn(clip, clip, hole.Get(), RGN_DIFF);
    }
  }
  if (!clip) return;
  RegionOwner owner(clip);
  SelectClipRgn(dc, clip);
}

void StepEffect(ObjWindow* view, EffectRecord& e, int32_t step) {
  FinalOffscreen(view);
  step = std::min(step, kEffectSteps);
  ClipToVariant(e, step);
  const EffectShape shape = {e.kind, e.rect, e.argument, view->rect, &e.lines};
  for (const EffectOp& op : PlanEffectStep(shape, e.currentStep, step)) {
    if (op.kind == EffectOp::kCopy)
      CopyFromOffscreen(view, op.source, op.destination);
    else
      ScrollRect(CurrentDC(), op.dx, op.dy, op.destination);
  }
  e.currentStep = static_cast<int16_t>(step);
}

// Reveals the whole rect, frees the record and empties the value, which no method takes again.
void FinishEffect(ObjWindow* view, Value effect) {
  EffectRecord* e = ValueToEffect(effect);
  FinalOffscreen(view);
  view->ResetClip();
  CopyFromOffscreen(view, e->rect, e->rect);
  liveEffects.erase(e);
  PointerType::SetRawPointer(effect, nullptr);
  delete e;
}

// Steps as the clock goes over the duration; none finishes at once.
void RunEffect(ObjWindow* view, Value effect, uint16_t ticks) {
  EffectRecord* e = ValueToEffect(effect);
  const uint32_t start = TickCount();
  while (ticks && e->currentStep < kEffectSteps) {
    const uint32_t elapsed = TickCount() - start;
    const int32_t step = static_cast<int32_t>(std::min<uint64_t>(uint64_t{elapsed} * kEffectSteps / ticks, kEffectSteps));
    if (step != e->currentStep) StepEffect(view, *e, step);
  }
  FinishEffect(view, effect);
}

// Copies 5 x 5 cells of the rect in the dissolve's order, with the cursor hidden meanwhile.
void DissolveRect(ObjWindow* view, const Rect& asked) {
  OffscreenPort* final = FinalOffscreen(view);
  const Rect r = view->MapRectTo(view->offscreen.Owner(), SectRect(asked, view->rect));
  HDC dc = CurrentDC();
  POINT box[2] = {{r.left, r.top}, {r.right, r.bottom}};
  LPtoDP(dc, box, 2);
  {
    RegionOwner clip(CreateRectRgn(box[0].x, box[0].y, box[1].x, box[1].y));
    SelectClipRgn(dc, clip.Get());
  }
  HCURSOR cursor = SetCursor(nullptr);
  for (const POINT& cell : DissolveCells(r))
    BitBlt(dc, cell.x * kDissolveCell, cell.y * kDissolveCell, kDissolveCell, kDissolveCell, final->hdc,
           cell.x * kDissolveCell, cell.y * kDissolveCell, SRCCOPY);
  SelectClipRgn(dc, nullptr);
  SetCursor(cursor);
}

// --- primitives ---

Value MethodCopyBits(Value rect) {
  ObjWindow* view = Self();
  CopyBitsFromOffscreen(view, RectArgument(view, rect));
  return NO_VALUE;
}

Value MethodCopyBitsFrom(Value window, Value source, Value destination) {
  ObjWindow* other = ValueToWindow(window);
  if (!other->offscreen.Drawing() || !other->offscreen.Drawing()->hdc) RaiseError(kErrBadArgument, window);
  CopyBits(other->offscreen.Drawing()->hdc, nullptr, CurrentDC(), ValueToRect(source), ValueToRect(destination),
           SRCCOPY);
  return NO_VALUE;
}

Value MethodDissolve(Value rect) {
  ObjWindow* view = Self();
  DissolveRect(view, RectArgument(view, rect));
  return NO_VALUE;
}

Value MethodActionEffect(Value effect, Value step) {
  StepEffect(Self(), *ValueToEffect(effect), ShortArgument(step));
  return NO_VALUE;
}

// A count below 0 is kernel error 2 with the count, the effect left as it was: taken as 16 bits
// without a sign it would run for up to 18 minutes with nothing else running.
Value MethodLoopEffect(Value effect, Value ticks) {
  if (ticks != NIL && ValueToLong(ticks) < 0) RaiseError(kErrBadArgument, ticks);
  RunEffect(Self(), effect, static_cast<uint16_t>(ShortArgument(ticks)));
  return NO_VALUE;
}

Value MethodFinishingEffect(Value effect) {
  FinishEffect(Self(), effect);
  return NO_VALUE;
}

Value MethodGetNbStep(Value effect) {
  ValueToEffect(effect);
  return MakeFixnum(kEffectSteps);
}

Value MethodCopyMask(Value argument, Value variant, Value rect) {
  return NewEffect(EffectKind::kCopyMask, ShortArgument(argument), ShortArgument(variant), rect);
}

Value MethodBlinds(Value argument, Value stride, Value rect) {
  const int16_t a = ShortArgument(argument);
  Value effect = NewEffect(EffectKind::kBlinds, a, -1, rect);
  EffectRecord* e = ValueToEffect(effect);
  e->lines = BlindsLines(BlindsLineCount(e->rect, a), ShortArgument(stride), NextRandom);
  return effect;
}

template <EffectKind kind>
Value MethodNewEffect(Value argument, Value rect) {
  return NewEffect(kind, ShortArgument(argument), -1, rect);
}

// --- module ---

class EffectsModule : public Module {
 public:
  EffectsModule() : Module("Interfac/Effects") {}
  void Init() override {
    Module::Init();
    Value cls = GetSymbolValue(InternSymbol("obj-window"));
    DefineClassPrimitive1(cls, "copy-bits", MethodCopyBits);
    DefineClassPrimitive3(cls, "copy-bits-from", MethodCopyBitsFrom);
    DefineClassPrimitive1(cls, "dissolve", MethodDissolve);
    DefineClassPrimitive1(cls, "quick-dissolve", MethodDissolve);
    DefineClassPrimitive2(cls, "action-effect", MethodActionEffect);
    DefineClassPrimitive2(cls, "loop-effect", MethodLoopEffect);
    DefineClassPrimitive1(cls, "finishing-effect", MethodFinishingEffect);
    DefineClassPrimitive1(cls, "get-nb-step", MethodGetNbStep);
    DefineClassPrimitive3(cls, "copy-mask", MethodCopyMask);
    DefineClassPrimitive3(cls, "blinds", MethodBlinds);
    DefineClassPrimitive2(cls, "center-in", MethodNewEffect<EffectKind::kCenterIn>);
    DefineClassPrimitive2(cls, "center-out", MethodNewEffect<EffectKind::kCenterOut>);
    DefineClassPrimitive2(cls, "checkerboard", MethodNewEffect<EffectKind::kCheckerboard>);
    DefineClassPrimitive2(cls, "cover-sides", MethodNewEffect<EffectKind::kCoverSides>);
    DefineClassPrimitive2(cls, "push-sides", MethodNewEffect<EffectKind::kPushSides>);
    DefineClassPrimitive2(cls, "reveal-sides", MethodNewEffect<EffectKind::kRevealSides>);
    DefineClassPrimitive2(cls, "wipe-sides", MethodNewEffect<EffectKind::kWipeSides>);
    DefineClassPrimitive2(cls, "wipe-slash", MethodNewEffect<EffectKind::kWipeSlash>);
    DefineClassPrimitive2(cls, "zoom-out", MethodNewEffect<EffectKind::kZoomOut>);
    DefineClassPrimitive2(cls, "zoom-in", MethodNewEffect<EffectKind::kZoomIn>);
  }
};
EffectsModule module;

}  // namespace

Module& InterfacEffectsModule = module;

// --- native operations ---

void CopyBitsFromOffscreen(ObjWindow* view, const Rect& r) {
  OffscreenPort* final = FinalOffscreen(view);
  CopyBits(final->hdc, final->mask, CurrentDC(), view->MapRectTo(view->offscreen.Owner(), r), r,
           view->GetTransferMode());
}
