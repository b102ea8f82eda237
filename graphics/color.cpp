// Colours: conversions for GDI, the screen palette's life, system colours, the colour dialog, and
// the colour primitives.
#include "graphics/color.h"

#include <commdlg.h>

#include "graphics/dc_state.h"
#include "graphics/grafport.h"
#include "graphics/screen_palette.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/program.h"
#include "kernel/symbol.h"
#include "kernel/system_library.h"

namespace {
// Converts colours between the language's lists of 16-bit channels, RGBColor and GDI's COLORREF,
// and offers the colour dialog and the system colours as primitives. Init interns the symbols that
// the lookups rely on and, on an 8-bit screen, creates the screen palette, so it has to run before
// the conversions are used. While ScreenPalette is set, RGBColorToColorRef answers palette indexes
// instead of plain RGB values. Exit deletes the palette last.
constexpr int kColorChannels = 3;
constexpr int kCustomColors = 16;
constexpr int kPaletteDepth = 8;

Value symbolicColorSymbol;

// get-system-color's keywords and the GetSysColor index of each.
struct SystemColorEntry {
  const char* keyword;
  int index;
  // NIL until Init interns the keyword; lookups compare this value and not the text.
  Value symbol;
};
SystemColorEntry systemColors[] = {
    {":background", COLOR_BTNFACE, NIL},       {":button", COLOR_BTNFACE, NIL},
    {":button-text", COLOR_BTNTEXT, NIL},      {":button-hilight", COLOR_BTNHIGHLIGHT, NIL},
    {":button-shadow", COLOR_BTNSHADOW, NIL},  {":button-gray-text", COLOR_GRAYTEXT, NIL},
};

// Substitutions of SnapToPaletteColor: a colour of the 17- and 51-step levels that the palette
// holds as a static colour.
struct Substitution {
  COLORREF from;
  COLORREF to;
};
const Substitution kSubstitutions[] = {
    {RGB(0, 102, 0), RGB(0, 128, 0)},         {RGB(0, 102, 102), RGB(0, 128, 128)},
    {RGB(0, 0, 102), RGB(0, 0, 128)},         {RGB(102, 0, 0), RGB(128, 0, 0)},
    {RGB(102, 0, 102), RGB(128, 0, 128)},     {RGB(102, 102, 0), RGB(128, 128, 0)},
    {RGB(153, 204, 255), RGB(164, 200, 240)}, {RGB(204, 255, 204), RGB(192, 220, 192)},
    {RGB(255, 255, 204), RGB(255, 251, 240)}, {RGB(187, 187, 187), RGB(192, 192, 192)},
    {RGB(170, 170, 170), RGB(160, 160, 164)}, {RGB(119, 119, 119), RGB(128, 128, 128)},
};

// A factor of 257 repeats the byte in both halves, so 255 becomes 65535; 256 leaves the low half
// zero, so 255 becomes 65280. Both products fit 16 bits, and a shift right by 8 gives the byte
// back.
uint16_t HighByteChannel(uint8_t c, int factor) { return static_cast<uint16_t>(c * factor); }
}  // namespace

// --- native operations ---

RGBColor ValueToRGBColor(Value colour) {
  // A symbol is resolved once only: if the function answers another symbol, the loop below rejects
  // it.
  Value list = GetTag(colour) == TAG_SYMBOL ? CallFunction(symbolicColorSymbol, colour, END) : colour;
  uint16_t channels[kColorChannels];
  for (uint16_t& channel : channels) {
    // The error carries the value first passed in, not the list a symbol resolved to. Elements
    // after the third are not looked at.
    if (!IsPair(list) || !IsInteger(Car(list))) RaiseError(kErrBadArgument, colour);
    // The cast wraps: 65536 becomes 0 and -1 becomes 65535.
    channel = static_cast<uint16_t>(ValueToLong(Car(list)));
    list = Cdr(list);
  }
  return RGBColor{channels[0], channels[1], channels[2]};
}

Value RGBColorToValue(RGBColor colour) {
  Value elements[] = {MakeFixnum(colour.red), MakeFixnum(colour.green), MakeFixnum(colour.blue), END};
  return MakeList(elements);
}

RGBColor ColorRefToRGBColor(COLORREF colour) {
  return RGBColor{HighByteChannel(GetRValue(colour), 257), HighByteChannel(GetGValue(colour), 257),
                  HighByteChannel(GetBValue(colour), 257)};
}

COLORREF RGBColorToColorRef(RGBColor colour) {
  COLORREF ref = RGB(colour.red >> 8, colour.green >> 8, colour.blue >> 8);
  if (!ScreenPalette) return ref;
  // PALETTEINDEX holds a position and not a colour, so the result has its meaning only in a DC
  // with ScreenPalette selected.
  return PALETTEINDEX(GetNearestPaletteIndex(ScreenPalette, SnapToPaletteColor(ref)));
}

COLORREF SnapToPaletteColor(COLORREF colour) {
  int c[kColorChannels] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  // Rounds to the nearest multiple of 17: 100 becomes 108 / 17 * 17 = 102, and 255 stays 255.
  for (int& channel : c) channel = ((channel + 8) / 17) * 17;
  bool grey = c[0] == c[1] && c[1] == c[2];
  bool primaryMix = (c[0] == 0 && c[1] == 0) || (c[0] == 0 && c[2] == 0) || (c[1] == 0 && c[2] == 0);
  // Greys and colours with a single non-zero channel keep the finer steps of 17; other mixes are
  // rounded again to steps of 51. So (100, 200, 60) becomes (102, 204, 68) and then (102, 204,
  // 51).
  if (!grey && !primaryMix)
    for (int& channel : c) channel = ((channel + 25) / 51) * 51;
  COLORREF snapped = RGB(c[0], c[1], c[2]);
  // The table is keyed by snapped colours, so the search has to follow both roundings. A grey of
  // 120 snaps to 119 and leaves as 128.
  for (const Substitution& s : kSubstitutions)
    if (s.from == snapped) return s.to;
  return snapped;
}

int GetScreenDepth() { return GetDeviceCaps(ScreenDC().Get(), BITSPIXEL); }

Value GrafPort::WithForeColor(Value colour, Value function) {
  // The saver is built before the colour changes, and its scope lasts until the function has
  // returned.
  ForeColorSaver saver(this);
  RGBForeColor(ValueToRGBColor(colour));
  return CallFunction(function, END);
}

// --- primitives ---

static Value MethodWithForeColor(Value colour, Value function) {
  return ValueToPort(CurrentSelf)->WithForeColor(colour, function);
}

static Value PrimGetDepth() { return MakeFixnum(GetScreenDepth()); }
static Value PrimHasDepth(Value) { return NIL; }
static Value PrimSetDepth(Value) { return NO_VALUE; }

// The colour dialog; cancelling (or a system without the dialog) leaves the initial colour, which
// comes back like a chosen one.
static Value PrimKavrelChooseColor(Value, Value, Value initial) {
  COLORREF custom[kCustomColors];
  // The custom colours are local and start white on each call, so those mixed by the user are not
  // kept for the next one.
  for (COLORREF& c : custom) c = RGB(255, 255, 255);
  COLORREF start = 0;
  if (initial != NIL) {
    RGBColor c = ValueToRGBColor(initial);
    start = RGB(c.red >> 8, c.green >> 8, c.blue >> 8);
  }
  CHOOSECOLORA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = DialogOwner;
  dialog.rgbResult = start;
  dialog.lpCustColors = custom;
  dialog.Flags = CC_RGBINIT | CC_FULLOPEN;
  auto chooseColor = SystemLibraryFunction<decltype(&ChooseColorA)>("comdlg32.dll", "ChooseColorA");
  // Without the function, rgbResult still holds the start colour, which is black for NIL. An
  // initial channel of 65535 goes in as 255 and comes back as 65280.
  if (chooseColor) CallWin32([&] { return chooseColor(&dialog); });
  COLORREF chosen = dialog.rgbResult;
  return RGBColorToValue(RGBColor{HighByteChannel(GetRValue(chosen), 256), HighByteChannel(GetGValue(chosen), 256),
                                  HighByteChannel(GetBValue(chosen), 256)});
}

static Value PrimGetSystemColor(Value keyword) {
  for (const SystemColorEntry& entry : systemColors)
    if (entry.symbol == keyword) return RGBColorToValue(ColorRefToRGBColor(GetSysColor(entry.index)));
  RaiseError(kErrBadArgument, keyword);
}

// --- module ---

namespace {
class ColorModule : public Module {
 public:
  ColorModule() : Module("Interfac/Color") {}
  void Init() override {
    Module::Init();
    symbolicColorSymbol = InternSymbol("symbolic-color");
    for (SystemColorEntry& entry : systemColors) entry.symbol = InternKeyword(entry.keyword);
    ScreenDC screen;
    // This test runs once, at Init, while get-depth asks the screen anew at each call.
    if (GetDeviceCaps(screen.Get(), BITSPIXEL) == kPaletteDepth) CreateScreenPalette(screen.Get());
    DefinePrimitive0("get-depth", PrimGetDepth);
    DefinePrimitive1("has-depth", PrimHasDepth);
    DefinePrimitive1("set-depth", PrimSetDepth);
    DefinePrimitive3("kavrel-choose-color", PrimKavrelChooseColor);
    DefinePrimitive1("get-system-color", PrimGetSystemColor);
  }
  void Exit() override {
    Module::Exit();
    DeleteScreenPalette();
  }
};
ColorModule module;
}  // namespace

Module& InterfacColorModule = module;

void DefineColorMethods(Value windowClass) {
  module.DefineClassPrimitive2(windowClass, "with-fore-color", MethodWithForeColor);
}
