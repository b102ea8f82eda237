// Fonts: text styles applied to ports, the text state saver, Mac font numbers, the list of
// installed typefaces, the text methods of windows and the module that defines Text-Style.
#include "graphics/font.h"

#include <cstring>
#include <optional>
#include <string>

#include "graphics/dc_state.h"
#include "graphics/text_style.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/sort.h"
#include "kernel/symbol.h"

namespace {

// Weights on the Win32 scale, where 400 is regular and 700 bold; a text state knows just bold or
// not, so TextStateToLogFont picks one of the two.
constexpr int16_t kBoldWeight = 700;
constexpr int16_t kNormalWeight = 400;
constexpr uint16_t kMaxMeasuredCount = 0xFFFF;

// Indexed directly by font number, so the order of the entries matters: 4 is "Courier New", 9
// "Times New Roman", 16 "Arial". The count below is taken from the table, so an added entry widens
// the range GetFontName accepts.
const char* const kFontNameTable[] = {
    "MS Sans Serif", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif", "Courier New", "System", "Roman",
    "System",        "System",        "Times New Roman", "System",      "Wingdings",   "System", "System",
    "System",        "System",        "Arial",         "System",        "System",      "System", "Times New Roman",
    "Arial",         "Courier New",   "Wingdings",     "System",
};
constexpr int16_t kFontNameCount = sizeof kFontNameTable / sizeof kFontNameTable[0];
constexpr int16_t kDefaultFontNumber = 1;

// The caller owns the new GDI font. Both callers store it in the port's `font`, which the port's
// destructor deletes.
HFONT MakeFont(const TextState& state) {
  LOGFONTA logical = TextStateToLogFont(state);
  return CreateFontIndirectA(&logical);
}

// Each typeface once, as a language string, onto the list the parameter points to.
int AddTypeface(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM list) {
  Value* fonts = reinterpret_cast<Value*>(list);
  Value name = NewStringCopy(font->lfFaceName);
  // GDI may report a typeface more than once, so the list built so far is searched before the name
  // is put at its front.
  if (FindMember(name, *fonts, NIL, NIL) == NIL) *fonts = Cons(name, *fonts);
  // A nonzero result tells GDI to go on with the next font.
  return 1;
}

}  // namespace

// Runs GDI's font enumeration on the screen DC, with AddTypeface collecting the names, and sorts
// the result.
Value EnumerateFonts() {
  Value fonts = NIL;
  ScreenDC screen;
  // A null face name asks for one font of each typeface. EnumFontsA returns after the last
  // callback, so handing it the address of the local list is valid.
  CallWin32([&] { return EnumFontsA(screen.Get(), nullptr, GuardedCallback<AddTypeface>, reinterpret_cast<LPARAM>(&fonts)); });
  // The order comes from the language's own "string<?", looked up by name here, so that symbol
  // must be bound before this runs.
  return SortList(GetBoundValue(InternSymbol("string<?")), fonts, NIL, NIL);
}

// --- native operations ---

const char* GetFontName(int16_t number) {
  // 24 gives the last entry, "System"; 25 and -1 both fall back to entry 1.
  return kFontNameTable[number >= 0 && number < kFontNameCount ? number : kDefaultFontNumber];
}

LOGFONTA TextStateToLogFont(const TextState& state) {
  LOGFONTA f{};
  // A negative height asks for the character height without internal leading; a positive one would
  // mean the whole cell. Size 12 gives -12.
  f.lfHeight = -state.size;
  f.lfWeight = state.style & kStyleBold ? kBoldWeight : kNormalWeight;
  // These fields are single bytes, so each masked bit is turned into 0 or 1 instead of being
  // stored as it is.
  f.lfItalic = (state.style & kStyleItalic) != 0;
  f.lfUnderline = (state.style & kStyleUnderline) != 0;
  f.lfStrikeOut = (state.style & kStyleStrikeOut) != 0;
  f.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters are copied, and the zeroed structure supplies the
  // terminator, also for a name cut short.
  memcpy(f.lfFaceName, state.name, strnlen(state.name, LF_FACESIZE - 1));
  return f;
}

TextStateSaver::~TextStateSaver() {
  GrafPort* port = hold_.Port();
  // The hold is empty when the port was deleted inside the scope; there is then no state to
  // restore.
  if (!port) return;
  // This and the SelectObject below act on the current DC, so the DC that the styles were applied
  // to should still be current when the saver ends.
  port->RGBForeColor(colour_);
  HFONT replaced = port->font;
  port->textState = state_;
  port->font = hadFont_ ? MakeFont(state_) : nullptr;
  // A DC must have some font, so a port that had none gets the stock system font selected while
  // its `font` stays null.
  SelectObject(CurrentDC(), port->font ? static_cast<HGDIOBJ>(port->font) : GetStockObject(SYSTEM_FONT));
  // Deleted last: GDI does not delete a font that is still selected into a DC.
  if (replaced) DeleteObject(replaced);
}

// A property that FindProperty does not find leaves the port's present value, so styles applied in
// turn build on one another.
void GrafPort::ApplyTextStyle(const TextStyle* style) {
  if (const TextStyle* s = style->FindProperty(kSetColor)) RGBForeColor(s->color);
  if (const TextStyle* s = style->FindProperty(kSetFont)) {
    memcpy(textState.name, s->fontName, sizeof textState.name);
    textState.nameLength = s->fontNameLength;
  }
  if (const TextStyle* s = style->FindProperty(kSetSize)) textState.size = s->size;
  int16_t bits, mask;
  style->GetStyle(&bits, &mask);
  // The mask names the bits the style decides, the others stay. State 110 with mask 011 and bits
  // 001 gives 100 | 001 = 101.
  textState.style = static_cast<int16_t>((textState.style & ~mask) | bits);
  // The new font is selected before the old one is deleted, since the old one may still be in the
  // DC.
  HFONT replaced = font;
  font = MakeFont(textState);
  SelectObject(CurrentDC(), font);
  if (replaced) DeleteObject(replaced);
}

void GrafPort::ApplyTextStyles(Value styles) {
  if (styles == NIL) return;
  if (!IsPair(styles)) return ApplyTextStyle(ResolveTextStyle(styles));
  // Where two elements set the same property the later one wins. A tail that is no pair ends the
  // loop.
  for (Value rest = styles; IsPair(rest); rest = Cdr(rest)) ApplyTextStyle(ResolveTextStyle(Car(rest)));
}

// The order of the guards matters: the text state saver is destroyed first, while this port's DC
// is still current, and then PortSaver brings the previous port back. The height is computed
// before either runs.
int16_t GrafPort::GetStyleLineHeight(Value styles) {
  PortSaver current(this);
  TextStateSaver saved(this);
  ApplyTextStyles(styles);
  return GetLineHeight();
}

int16_t GrafPort::GetStyleLineAscent(Value styles) {
  PortSaver current(this);
  TextStateSaver saved(this);
  ApplyTextStyles(styles);
  return GetLineAscent();
}

int16_t GrafPort::StyleTextWidth(const char* text, uint16_t count, Value styles) {
  PortSaver current(this);
  TextStateSaver saved(this);
  ApplyTextStyles(styles);
  return TextWidth(text, count);
}

// No port is made current here: the styles go to whatever DC is current, and stay in effect for
// all that the message draws. The handler may even destroy the port, as the saver's hold is then
// emptied.
Value GrafPort::WithTextStyle(Value styles, Value receiver, Value message) {
  TextStateSaver saved(this);
  ApplyTextStyles(styles);
  return Send(receiver, message, END);
}

// --- primitives ---

namespace {

GrafPort* Receiver() { return ValueToPort(CurrentSelf); }

// Caps the length at 65535 instead of letting the cast wrap: 70000 characters would otherwise
// count as 4464.
uint16_t Count(const std::string& text) {
  return static_cast<uint16_t>(text.size() < kMaxMeasuredCount ? text.size() : kMaxMeasuredCount);
}

// The receiver of the method is also the receiver of the message.
Value MethodWithWindowStyle(Value styles, Value message) {
  return Receiver()->WithTextStyle(styles, CurrentSelf, message);
}

Value MethodGetLineHeight(Value styles) {
  GrafPort* port = Receiver();
  // Without styles the font measured is the one in the current DC, whichever port that belongs to;
  // with styles this port is made current first.
  return MakeFixnum(styles == NIL ? port->GetLineHeight() : port->GetStyleLineHeight(styles));
}

Value MethodGetLineAscent(Value styles) {
  GrafPort* port = Receiver();
  return MakeFixnum(styles == NIL ? port->GetLineAscent() : port->GetStyleLineAscent(styles));
}

Value MethodCharWidth(Value code) { return MakeFixnum(Receiver()->CharWidth(ValueToShort(code))); }

Value MethodStringWidth(Value text, Value styles) {
  GrafPort* port = Receiver();
  const std::string s = StringArgumentText(text);
  return MakeFixnum(styles == NIL ? port->TextWidth(s.c_str(), Count(s)) : port->StyleTextWidth(s.c_str(), Count(s), styles));
}

Value MethodStringWidthUnicode(Value text, Value length, Value styles) {
  Receiver();
  ResolveTextStyle(styles);
  NativeText(text);
  ValueToShort(length);
  return MakeFixnum(0);
}

Value MethodGetTextHeight(Value text, Value width) {
  GrafPort* port = Receiver();
  const std::string s = NativeText(text);
  return MakeFixnum(port->GetTextHeight(s.c_str(), static_cast<uint16_t>(ValueToShort(width))));
}

Value MethodTextBox(Value text, Value rect, Value align, Value noWrap) {
  GrafPort* port = Receiver();
  const std::string s = NativeText(text);
  port->TextBox(s.c_str(), ValueToRect(rect), ValueToShort(align), IsTrue(noWrap));
  return NO_VALUE;
}

Value MethodDrawString(Value text) {
  GrafPort* port = Receiver();
  port->DrawString(NativeText(text).c_str());
  return NO_VALUE;
}

Value MethodDrawStringUnicode(Value text, Value length, Value rect) {
  Receiver();
  NativeText(text);
  ValueToShort(length);
  ValueToRect(rect);
  return NO_VALUE;
}

}  // namespace

// --- module ---

namespace {
class FontModule : public Module {
 public:
  FontModule() : Module("Interfac/Font") {}
  void Init() override {
    Module::Init();
    // The typefaces are listed once, at initialisation, so "Fonts" does not follow later
    // installations.
    Value fonts = EnumerateFonts();
    DefineTextStyleClass(*this);
    InternSymbolValue("Fonts", fonts);
  }
};
FontModule module;
}  // namespace

Module& InterfacFontModule = module;

// The digit in each call is the number of arguments after the receiver and must match the
// function's parameters; the receiver itself arrives through CurrentSelf.
void DefineFontMethods(Value windowClass) {
  module.DefineClassPrimitive2(windowClass, "with-window-style", MethodWithWindowStyle);
  module.DefineClassPrimitive1(windowClass, "get-line-height", MethodGetLineHeight);
  module.DefineClassPrimitive1(windowClass, "get-line-ascent", MethodGetLineAscent);
  module.DefineClassPrimitive1(windowClass, "char-width", MethodCharWidth);
  module.DefineClassPrimitive2(windowClass, "string-width", MethodStringWidth);
  module.DefineClassPrimitive3(windowClass, "string-width-unicode", MethodStringWidthUnicode);
  module.DefineClassPrimitive2(windowClass, "get-text-height", MethodGetTextHeight);
  module.DefineClassPrimitive4(windowClass, "text-box", MethodTextBox);
  module.DefineClassPrimitive1(windowClass, "draw-string", MethodDrawString);
  module.DefineClassPrimitive3(windowClass, "draw-string-unicode", MethodDrawStringUnicode);
}
