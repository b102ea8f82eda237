// Pens and patterns: pattern brushes, the built-in patterns, pattern lists, pen width and mode,
// with-pattern, and the pen methods.
#include "graphics/pen.h"

#include <cstring>
#include <initializer_list>

#include "graphics/grafport.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/module.h"

// Turns 8 × 8 patterns into GDI brushes, and gives windows methods that set the pen or paint with
// another pattern for the length of one call. A port without a pattern falls back on the shared
// black brush, so the module's Init must run before painting and Exit after it. A temporary
// pattern starts as a copy of the port's bytes, may be overwritten from a list, becomes a brush
// and sits in the port until the called function ends.
PatternBrush* WhitePattern;
PatternBrush* BlackPattern;
PatternBrush* GrayPattern;

namespace {
constexpr int16_t kBlackIndex = 1;
constexpr int16_t kGrayIndex = 4;
constexpr int16_t kWhiteIndex = 20;
constexpr int kMonoRowBytes = 2;  // monochrome bitmap rows are 16-bit words

const uint8_t kWhiteBytes[kPatternBytes] = {0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kBlackBytes[kPatternBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kGrayBytes[kPatternBytes] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
}  // namespace

// --- native operations ---

void GetIndPattern(uint8_t* buffer, int16_t resourceId, int16_t index) {
  // Indexes count from 1; for 0 and below the buffer keeps its bytes, which WithPattern relies on.
  if (index <= 0) return;
  if (resourceId == 0) {
    const PatternBrush* builtIn = index == kBlackIndex  ? BlackPattern
                                  : index == kGrayIndex ? GrayPattern
                                  : index == kWhiteIndex ? WhitePattern
                                                         : nullptr;
    if (builtIn) memcpy(buffer, builtIn->pattern, kPatternBytes);
    return;
  }
  Handle list = FetchResource(kPatternListResource, resourceId);
  if (!list || !ReloadPurgedHandle(list)) return;
  // The lock keeps the block in place while its raw address is being read.
  HandleLock lock(list);
  ReadIndPattern(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(list)), index,
                 buffer);
}

PatternBrush* NewPatternBrush(const uint8_t* pattern) {
  PatternBrush* brush = static_cast<PatternBrush*>(NewPtrOrError(sizeof(PatternBrush)));
  memcpy(brush->pattern, pattern, kPatternBytes);
  uint8_t rows[kPatternBytes * kMonoRowBytes] = {};
  // GDI paints the 0 bits of a monochrome brush in the text colour, so each row is inverted:
  // pattern byte 0xAA is stored as 0x55. The second byte of each two-byte row is padding and stays
  // 0.
  for (int i = 0; i < kPatternBytes; i++) rows[i * kMonoRowBytes] = static_cast<uint8_t>(~pattern[i]);
  brush->bitmap = CreateBitmap(kPatternBytes, kPatternBytes, 1, 1, rows);
  LOGBRUSH logical = {BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(brush->bitmap)};
  brush->brush = CreateBrushIndirect(&logical);
  return brush;
}

void DisposePatternBrush(PatternBrush* brush) {
  if (!brush) return;
  // Deleting a pattern brush does not delete its bitmap, so both handles are kept and released
  // here.
  DeleteObject(brush->brush);
  DeleteObject(brush->bitmap);
  DisposePtr(brush);
}

HBRUSH PaintBrushOf(const PatternBrush* portPattern) { return (portPattern ? portPattern : BlackPattern)->brush; }

void GrafPort::PenSize(int16_t width) {
  // GDI centres a wide pen on its path, so the position moves by the change in half widths to hold
  // the pen's top left corner still. Going from width 1 to 4 shifts by 4/2 - 1/2 = 2, from 4 to 5
  // by 0. It must be worked out before the old width is overwritten.
  int32_t shift = width / 2 - pen.lopnWidth.x / 2;
  if (shift != 0) {
    POINT position;
    GetCurrentPositionEx(CurrentDC(), &position);
    MoveToEx(CurrentDC(), position.x + shift, position.y + shift, nullptr);
  }
  pen.lopnWidth.x = width;
  pen.lopnWidth.y = width;
  ApplyPen();
}

// The code reaches GDI unchanged, so it is one of the R2_ values.
void GrafPort::PenMode(int16_t code) { SetROP2(CurrentDC(), code); }

namespace {
// Puts a port's pattern back and frees the temporary one, also when a throw passes or the port
// was deleted meanwhile.
class PatternSwap {
 public:
  // The old pointer, null included, is saved before the body replaces it; the swap owns the
  // temporary brush from here on.
  PatternSwap(GrafPort* port, PatternBrush* temporary) : hold_(port), saved_(port->patternBrush), temporary_(temporary) {
    port->patternBrush = temporary;
  }
  ~PatternSwap() {
    if (GrafPort* port = hold_.Port()) port->patternBrush = saved_;
    DisposePatternBrush(temporary_);
  }
  PatternSwap(const PatternSwap&) = delete;
  PatternSwap& operator=(const PatternSwap&) = delete;

 private:
  PortHold hold_;
  PatternBrush* saved_;
  PatternBrush* temporary_;
};
}  // namespace

// A resource or index that names no pattern keeps the port's pattern for the call.
Value GrafPort::WithPattern(int16_t resourceId, int16_t index, Value function) {
  uint8_t bytes[kPatternBytes];
  // The copy is what makes a failed lookup harmless: the temporary brush then simply repeats the
  // current pattern.
  memcpy(bytes, (patternBrush ? patternBrush : BlackPattern)->pattern, kPatternBytes);
  GetIndPattern(bytes, resourceId, index);
  PatternSwap swap(this, NewPatternBrush(bytes));
  return CallFunction(function, END);
}

// --- primitives ---

static Value MethodPenSize(Value width) {
  ValueToPort(CurrentSelf)->PenSize(ValueToShort(width));
  return NO_VALUE;
}

static Value MethodPenMode(Value code) {
  ValueToPort(CurrentSelf)->PenMode(ValueToShort(code));
  return NO_VALUE;
}

static Value MethodWithPattern(Value resourceId, Value index, Value function) {
  return ValueToPort(CurrentSelf)->WithPattern(ValueToShort(resourceId), ValueToShort(index), function);
}

// --- module ---

namespace {
class PenModule : public Module {
 public:
  PenModule() : Module("Interfac/Pen") {}
  void Init() override {
    Module::Init();
    WhitePattern = NewPatternBrush(kWhiteBytes);
    BlackPattern = NewPatternBrush(kBlackBytes);
    GrayPattern = NewPatternBrush(kGrayBytes);
  }
  void Exit() override {
    Module::Exit();
    // The pointers start null and disposal accepts null, so brushes that were never made are
    // passed over.
    for (PatternBrush** builtIn : {&WhitePattern, &BlackPattern, &GrayPattern}) {
      DisposePatternBrush(*builtIn);
      *builtIn = nullptr;
    }
  }
};
PenModule module;
}  // namespace

Module& InterfacPenModule = module;

void DefinePenMethods(Value windowClass) {
  module.DefineClassPrimitive1(windowClass, "pen-size", MethodPenSize);
  module.DefineClassPrimitive1(windowClass, "pen-mode", MethodPenMode);
  module.DefineClassPrimitive3(windowClass, "with-pattern", MethodWithPattern);
}
