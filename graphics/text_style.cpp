// Text styles: their properties along the basis chain, effective style bits, tabulations,
// equality, merging, and the class Text-Style with its getters and setters.
#include "graphics/text_style.h"

#include <cstring>
#include <vector>

#include "graphics/color.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

namespace {
// Both symbols are interned by DefineTextStyleClass, which has to run before any symbol is
// resolved here.
Value SymbolicFontSymbol;
Value ParentSymbol;

// This style and the styles its basis bits lead to, nearest first.
std::vector<const TextStyle*> Chain(const TextStyle* style) {
  std::vector<const TextStyle*> chain;
  // The set bit decides whether the basis counts, so a style whose bit is cleared ends the chain
  // whatever its pointer holds.
  for (const TextStyle* s = style; s; s = s->IsSet(kSetBasis) ? s->Basis() : nullptr) chain.push_back(s);
  return chain;
}
}  // namespace

// --- native operations ---

void TextStyle::Mark() {
  // Walks the basis pointers themselves, without looking at kSetBasis. The qualified call marks
  // one object without dispatching back into this method, and the loop ends because SetBasis
  // refuses cycles.
  for (TextStyle* s = this; s; s = s->basis) {
    s->CppObject::Mark();
    MarkValue(s->properties);
  }
}

// Keeps at most kFontNameLength characters: a name of 40 is cut to 32. strncpy adds no terminator
// when it fills the whole length, so the zero is written by hand before strlen measures what was
// kept.
void TextStyle::SetFont(const char* name) {
  strncpy(fontName, name, kFontNameLength);
  fontName[kFontNameLength] = 0;
  fontNameLength = static_cast<uint8_t>(strlen(fontName));
  setBits |= kSetFont;
}

void TextStyle::SetColor(RGBColor c) {
  color = c;
  setBits |= kSetColor;
}

void TextStyle::SetBackgroundColor(RGBColor c) {
  backgroundColor = c;
  setBits |= kSetBackgroundColor;
}

// Sets the bit even for NIL, so a style can hold NIL as a set value that hides its basis's
// properties; MethodSetProperties clears the bit again for that case.
void TextStyle::SetProperties(Value v) {
  properties = v;
  setBits |= kSetProperties;
}

// A chain that loops would make every inherited lookup, the effective style, merging and marking
// run without end.
bool TextStyle::SetBasis(TextStyle* style) {
  // Starts at the candidate itself, so a style cannot be its own basis. It follows the pointers
  // and not the set bits, as Mark does, so the test covers every link that marking can walk. On
  // refusal nothing has been changed.
  for (const TextStyle* s = style; s; s = s->basis)
    if (s == this) return false;
  basis = style;
  setBits |= kSetBasis;
  return true;
}

// Takes a list of (position . kind) pairs. Pairs beyond kTabCount are ignored, and an element that
// is not a pair raises kErrBadArgument. Positions are narrowed to 16 bits and kinds to 8, so a
// kind of 300 is stored as 44.
void TextStyle::SetTabulation(Value pairs) {
  int i = 0;
  for (Value rest = pairs; IsPair(rest) && i < kTabCount; rest = Cdr(rest), i++) {
    Value pair = Car(rest);
    if (!IsPair(pair)) RaiseError(kErrBadArgument, pair);
    tabPositions[i] = static_cast<int16_t>(ValueToLong(Car(pair)));
    tabKinds[i] = static_cast<uint8_t>(ValueToLong(Cdr(pair)));
  }
  // Zeroes the unused slots: TabList takes a zero position as the end of the list, and Equals
  // compares the whole arrays, so leftovers from a longer list would show in both.
  for (; i < kTabCount; i++) tabPositions[i] = 0, tabKinds[i] = 0;
  setBits |= kSetTabulation;
}

// Answers the style that sets the property, not the value, so the caller reads the field from the
// result. The nearest one wins; null means that nothing in the chain sets it.
const TextStyle* TextStyle::FindProperty(uint32_t property) const {
  for (const TextStyle* s : Chain(this))
    if (s->IsSet(property)) return s;
  return nullptr;
}

// Style bits are inherited one by one, unlike the other properties, where the nearest style
// supplies the whole value. The chain is applied from the farthest basis to this style, each
// replacing just the bits in its own mask. A basis with style 1, mask 1 under a style with style
// 2, mask 2 gives bits 3 and mask 3; with style 0, mask 1 on top instead, the bit is turned off:
// bits 0, mask 1.
void TextStyle::GetStyle(int16_t* bits, int16_t* mask) const {
  int16_t b = 0, m = 0;
  const std::vector<const TextStyle*> chain = Chain(this);
  for (auto s = chain.rbegin(); s != chain.rend(); ++s) {
    if (!(*s)->IsSet(kSetStyle)) continue;
    // Bits of a style outside its own mask are dropped here, so they have no effect on the result.
    b = static_cast<int16_t>((b & ~(*s)->styleMask) | ((*s)->style & (*s)->styleMask));
    m = static_cast<int16_t>(m | (*s)->styleMask);
  }
  *bits = b;
  *mask = m;
}

// Drops the mask, so a bit that no style decides reads the same as one turned off.
int16_t TextStyle::StyleBits() const {
  int16_t bits, mask;
  GetStyle(&bits, &mask);
  return bits;
}

// Counts the slots up to the first zero position, then conses from the last to the first so that
// the list keeps the order of the slots. Positions are read back unsigned: 40000, held as -25536,
// comes out as 40000 again.
Value TextStyle::TabList() const {
  int count = 0;
  while (count < kTabCount && tabPositions[count] != 0) count++;
  Value list = NIL;
  for (int i = count - 1; i >= 0; i--)
    list = Cons(Cons(MakeFixnum(static_cast<uint16_t>(tabPositions[i])), MakeFixnum(tabKinds[i])), list);
  return list;
}

// Compares the stored values of this style and the other alone: the set bits, the style mask and
// the basis take no part, and nothing is looked up along the chain. Properties are compared with
// EqualValue.
bool TextStyle::Equals(const TextStyle& o) const {
  auto same = [](RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  return fontNameLength == o.fontNameLength && size == o.size && style == o.style &&
         forceLineAscent == o.forceLineAscent && forceLineDescent == o.forceLineDescent &&
         strcmp(fontName, o.fontName) == 0 && same(color, o.color) && same(backgroundColor, o.backgroundColor) &&
         EqualValue(properties, o.properties) && interline == o.interline && justification == o.justification &&
         lineHeight == o.lineHeight && alineaMargin == o.alineaMargin && leftMargin == o.leftMargin &&
         rightMargin == o.rightMargin && topMargin == o.topMargin && bottomMargin == o.bottomMargin &&
         memcmp(tabPositions, o.tabPositions, sizeof tabPositions) == 0 &&
         memcmp(tabKinds, o.tabKinds, sizeof tabKinds) == 0 && defaultTab == o.defaultTab;
}

// Applies the other style's chain from the farthest basis to the style itself, so nearer values
// overwrite farther ones and this style ends up with the other's effective properties as its own.
// This style's basis is left as it is.
void TextStyle::Merge(const TextStyle& other, int flags) {
  const std::vector<const TextStyle*> chain = Chain(&other);
  for (auto s = chain.rbegin(); s != chain.rend(); ++s) MergeOne(**s, flags);
}

// Unlike Merge, this replaces everything, the values of properties that are not set included, and
// takes over the set bits and the basis pointer, so both styles then share one basis. The copy
// goes field by field and leaves boundInstance alone, which ties a peer to its own object. A field
// added to the class has to be added here, and also to Equals and MergeOne where it counts.
void TextStyle::CopyStyleFrom(const TextStyle& o) {
  setBits = o.setBits;
  style = o.style;
  size = o.size;
  fontNameLength = o.fontNameLength;
  memcpy(fontName, o.fontName, sizeof fontName);
  styleMask = o.styleMask;
  forceLineAscent = o.forceLineAscent;
  forceLineDescent = o.forceLineDescent;
  properties = o.properties;
  color = o.color;
  backgroundColor = o.backgroundColor;
  justification = o.justification;
  interline = o.interline;
  lineHeight = o.lineHeight;
  memcpy(tabPositions, o.tabPositions, sizeof tabPositions);
  memcpy(tabKinds, o.tabKinds, sizeof tabKinds);
  defaultTab = o.defaultTab;
  alineaMargin = o.alineaMargin;
  leftMargin = o.leftMargin;
  rightMargin = o.rightMargin;
  topMargin = o.topMargin;
  bottomMargin = o.bottomMargin;
  basis = o.basis;
}

// Takes over what o itself sets and ignores o's basis, which Merge handles. The two flags select
// independent groups and may be given together.
void TextStyle::MergeOne(const TextStyle& o, int flags) {
  if (flags & kMergeCharacter) {
    if (o.IsSet(kSetFont)) SetFont(o.fontName);
    if (o.IsSet(kSetSize)) SetSize(o.size);
    if (o.IsSet(kSetStyle)) {
      // The masks are united, and bits outside o's mask keep this style's value. Style 1 with mask
      // 1, merged with style 2 and mask 6, gives mask 7 and passes (1 & ~6) | (2 & 6) = 3 to
      // SetStyle.
      styleMask = static_cast<int16_t>(styleMask | o.styleMask);
      SetStyle(static_cast<int16_t>((style & ~o.styleMask) | (o.style & o.styleMask)));
    }
    if (o.IsSet(kSetForceLineAscent)) SetForceLineAscent(o.forceLineAscent);
    if (o.IsSet(kSetForceLineDescent)) SetForceLineDescent(o.forceLineDescent);
    if (o.IsSet(kSetColor)) SetColor(o.color);
    if (o.IsSet(kSetBackgroundColor)) SetBackgroundColor(o.backgroundColor);
    if (o.IsSet(kSetProperties)) SetProperties(o.properties);
  }
  if (flags & kMergeParagraph) {
    if (o.IsSet(kSetInterline)) SetInterline(o.interline);
    if (o.IsSet(kSetJustification)) SetJustification(o.justification);
    if (o.IsSet(kSetLineHeight)) SetLineHeight(o.lineHeight);
    if (o.IsSet(kSetAlineaMargin)) SetAlineaMargin(o.alineaMargin);
    if (o.IsSet(kSetLeftMargin)) SetLeftMargin(o.leftMargin);
    if (o.IsSet(kSetRightMargin)) SetRightMargin(o.rightMargin);
    if (o.IsSet(kSetTopMargin)) SetTopMargin(o.topMargin);
    if (o.IsSet(kSetBottomMargin)) SetBottomMargin(o.bottomMargin);
    if (o.IsSet(kSetTabulation)) {
      // SetTabulation expects a list of pairs, so the arrays are copied directly and the bit is
      // set by hand.
      memcpy(tabPositions, o.tabPositions, sizeof tabPositions);
      memcpy(tabKinds, o.tabKinds, sizeof tabKinds);
      setBits |= kSetTabulation;
    }
    if (o.IsSet(kSetDefaultTab)) SetDefaultTab(o.defaultTab);
  }
}

TextStyle* ValueToTextStyle(Value object) {
  return PeerOfKind<TextStyle>(object, &CppObject::IsTextStyle, kErrNoNativePeer);
}

// A symbol is turned into a style by calling the function bound to symbolic-font with it; the
// binding is read on each call, so a redefinition takes effect at once. If there is none, the
// error carries the symbol. Other values pass through, and the result is not checked here:
// ResolveTextStyle does that through ValueToTextStyle.
Value ResolveTextStyleValue(Value value) {
  if (GetTag(value) != TAG_SYMBOL) return value;
  Value function = SymbolEntryOf(SymbolicFontSymbol)->value;
  if (function == NO_VALUE) RaiseError(kErrNoNativePeer, value);
  return CallFunction(function, value, END);
}

TextStyle* ResolveTextStyle(Value value) { return ValueToTextStyle(ResolveTextStyleValue(value)); }

// --- primitives ---

namespace {

// The primitives below get just their arguments; the object they were sent to comes from
// CurrentSelf.
TextStyle* Receiver() { return ValueToTextStyle(CurrentSelf); }

// The style that answers a getter: the first of the chain that sets the property when inheriting,
// else the receiver when it sets it.
const TextStyle* Answering(uint32_t property, Value inherit) {
  const TextStyle* s = Receiver();
  if (IsTrue(inherit)) return s->FindProperty(property);
  return s->IsSet(property) ? s : nullptr;
}

// A symbol stands for its value as seen from the object that parent names.
Value InParentContext(Value v) {
  if (GetTag(v) != TAG_SYMBOL) return v;
  return GetSymbolValueIn(GetSymbolValue(ParentSymbol), v);
}

// How a getter reads a 16-bit field: a stored -1 is answered as -1 when signed and as 65535 when
// unsigned.
enum Sign : bool { kUnsigned = false, kSigned = true };

// The field, bit and sign are template arguments so that each property gets a plain function of
// its own, which the table below can hold as a Prim1.
template <int16_t TextStyle::*field, uint32_t property, Sign sign>
Value GetInteger(Value inherit) {
  const TextStyle* s = Answering(property, inherit);
  if (!s) return NIL;
  // Reads from the answering style, which may be a basis of the receiver.
  const int16_t n = s->*field;
  return MakeFixnum(sign == kSigned ? int32_t{n} : int32_t{static_cast<uint16_t>(n)});
}

// NIL clears the property, so that an inheriting getter looks further along the chain; any other
// value is stored and marked as set. With fromParent a symbol is first replaced by its value.
template <int16_t TextStyle::*field, uint32_t property, bool fromParent>
Value SetInteger(Value v) {
  TextStyle* s = Receiver();
  if (v == NIL) {
    s->Clear(property);
    return NO_VALUE;
  }
  if (fromParent) v = InParentContext(v);
  // The number is narrowed to 16 bits without a range check: 70000 is stored as 4464.
  s->SetField(field, property, static_cast<int16_t>(ValueToLong(v)));
  return NO_VALUE;
}

template <RGBColor TextStyle::*field, uint32_t property>
Value GetColour(Value inherit) {
  const TextStyle* s = Answering(property, inherit);
  return s ? RGBColorToValue(s->*field) : NIL;
}

// Serves two properties: any bit other than kSetColor is taken to mean the background colour.
template <uint32_t property>
Value SetColour(Value v) {
  TextStyle* s = Receiver();
  if (v == NIL) {
    s->Clear(property);
    return NO_VALUE;
  }
  const RGBColor c = ValueToRGBColor(v);
  if (property == kSetColor) s->SetColor(c); else s->SetBackgroundColor(c);
  return NO_VALUE;
}

// Has no inherit flag, as it answers the receiver's own link. The result is the object bound to
// the basis peer, not the peer itself.
Value MethodGetBasis() {
  const TextStyle* s = Receiver();
  return s->IsSet(kSetBasis) ? s->Basis()->boundInstance : NIL;
}

Value MethodSetBasis(Value v) {
  TextStyle* s = Receiver();
  if (v == NIL) {
    // Clearing the bit is enough to cut inheritance, since Chain tests it before following the
    // pointer.
    s->Clear(kSetBasis);
    return NO_VALUE;
  }
  // The basis may be given as a symbol, resolved through symbolic-font. One that leads back to the
  // receiver is refused, and the error carries the value as it was given.
  if (!s->SetBasis(ResolveTextStyle(v))) RaiseError(kErrBadArgument, v);
  return NO_VALUE;
}

// The name lives in a character array inside the peer, so the answer is a new string made from it.
Value MethodGetFont(Value inherit) {
  const TextStyle* s = Answering(kSetFont, inherit);
  return s ? NewStringCopy(s->fontName) : NIL;
}

Value MethodSetFont(Value v) {
  TextStyle* s = Receiver();
  if (v == NIL) {
    s->Clear(kSetFont);
    return NO_VALUE;
  }
  // A symbol is looked up before the string check, so a font name can be held in a variable of the
  // parent.
  v = InParentContext(v);
  s->SetFont(StringText(StringArgument(v)));
  return NO_VALUE;
}

// With the inherit flag, the effective bits or mask of the chain, 0 when nothing sets them.
template <bool wantMask>
Value GetStyleOrMask(Value inherit) {
  const TextStyle* s = Receiver();
  if (IsTrue(inherit)) {
    int16_t bits, mask;
    s->GetStyle(&bits, &mask);
    return MakeFixnum(wantMask ? mask : bits);
  }
  // Without the flag the receiver's raw fields are answered, unmasked: style 3 with mask 1 gives 3
  // here but contributes 1 to the inherited bits. NIL tells an unset style from one set to 0.
  if (!s->IsSet(kSetStyle)) return NIL;
  return MakeFixnum(wantMask ? s->styleMask : s->style);
}

// NIL leaves the mask as it was, unlike the other setters, where it clears the property: the mask
// has no getter state of its own and is reported under kSetStyle.
Value MethodSetStyleMask(Value v) {
  TextStyle* s = Receiver();
  if (v != NIL) s->SetStyleMask(static_cast<int16_t>(ValueToLong(InParentContext(v))));
  return NO_VALUE;
}

Value MethodGetProperties(Value inherit) {
  const TextStyle* s = Answering(kSetProperties, inherit);
  return s ? s->properties : NIL;
}

Value MethodSetProperties(Value v) {
  TextStyle* s = Receiver();
  // The order matters: SetProperties sets the bit, so for NIL the Clear has to follow it. Storing
  // NIL first also drops the old value, which Mark would otherwise go on marking.
  s->SetProperties(v);
  if (v == NIL) s->Clear(kSetProperties);
  return NO_VALUE;
}

Value MethodGetTabulation(Value inherit) {
  const TextStyle* s = Answering(kSetTabulation, inherit);
  return s ? s->GetTabulation() : NIL;
}

// NIL means no tabulation of its own, so the basis's applies again to an inheriting getter.
Value MethodSetTabulation(Value v) {
  TextStyle* s = Receiver();
  if (v == NIL)
    s->Clear(kSetTabulation);
  else
    s->SetTabulation(v);
  return NO_VALUE;
}

// One row for each 16-bit property: the names of its two primitives and the functions behind them.
// DefineTextStyleClass registers both from here.
struct IntegerProperty {
  const char* getter;
  const char* setter;
  Prim1 get;
  Prim1 set;
};

using TS = TextStyle;
// The style row has its own getter because its bits are combined along the chain. Size and
// justification are read signed, the other plain integer properties unsigned. Only style and
// justification accept a symbol seen from the parent. The field and the bit in a row must belong
// together, since nothing checks that they match.
const IntegerProperty kIntegerProperties[] = {
    {"get-text-style-size", "set-text-style-size", GetInteger<&TS::size, kSetSize, kSigned>,
     SetInteger<&TS::size, kSetSize, false>},
    {"get-text-style-style", "set-text-style-style", GetStyleOrMask<false>, SetInteger<&TS::style, kSetStyle, true>},
    {"get-text-style-force-line-ascent", "set-text-style-force-line-ascent",
     GetInteger<&TS::forceLineAscent, kSetForceLineAscent, kUnsigned>,
     SetInteger<&TS::forceLineAscent, kSetForceLineAscent, false>},
    {"get-text-style-force-line-descent", "set-text-style-force-line-descent",
     GetInteger<&TS::forceLineDescent, kSetForceLineDescent, kUnsigned>,
     SetInteger<&TS::forceLineDescent, kSetForceLineDescent, false>},
    {"get-text-style-line-height", "set-text-style-line-height", GetInteger<&TS::lineHeight, kSetLineHeight, kUnsigned>,
     SetInteger<&TS::lineHeight, kSetLineHeight, false>},
    {"get-text-style-alinea-margin", "set-text-style-alinea-margin",
     GetInteger<&TS::alineaMargin, kSetAlineaMargin, kUnsigned>, SetInteger<&TS::alineaMargin, kSetAlineaMargin, false>},
    {"get-text-style-left-margin", "set-text-style-left-margin", GetInteger<&TS::leftMargin, kSetLeftMargin, kUnsigned>,
     SetInteger<&TS::leftMargin, kSetLeftMargin, false>},
    {"get-text-style-right-margin", "set-text-style-right-margin",
     GetInteger<&TS::rightMargin, kSetRightMargin, kUnsigned>, SetInteger<&TS::rightMargin, kSetRightMargin, false>},
    {"get-text-style-top-margin", "set-text-style-top-margin", GetInteger<&TS::topMargin, kSetTopMargin, kUnsigned>,
     SetInteger<&TS::topMargin, kSetTopMargin, false>},
    {"get-text-style-bottom-margin", "set-text-style-bottom-margin",
     GetInteger<&TS::bottomMargin, kSetBottomMargin, kUnsigned>, SetInteger<&TS::bottomMargin, kSetBottomMargin, false>},
    {"get-text-style-justification", "set-text-style-justification",
     GetInteger<&TS::justification, kSetJustification, kSigned>, SetInteger<&TS::justification, kSetJustification, true>},
    {"get-text-style-interline", "set-text-style-interline", GetInteger<&TS::interline, kSetInterline, kUnsigned>,
     SetInteger<&TS::interline, kSetInterline, false>},
    {"get-text-style-default-tab", "set-text-style-default-tab", GetInteger<&TS::defaultTab, kSetDefaultTab, kUnsigned>,
     SetInteger<&TS::defaultTab, kSetDefaultTab, false>},
};

}  // namespace

// --- the class ---

void DefineTextStyleClass(Module& module) {
  // The symbols come first because the primitives registered below read them when they resolve a
  // symbol.
  SymbolicFontSymbol = InternSymbol("symbolic-font");
  ParentSymbol = InternSymbol("parent");
  // The superclass is taken from the value of obj-kernel-class, so that class has to be defined
  // before this runs.
  Value cls = DefineClass("Text-Style", CreatePeer<TextStyle>, GetSymbolValue(InternSymbol("obj-kernel-class")));
  // The getters take one argument, the inherit flag, except this one, which takes none.
  module.DefineClassPrimitive0(cls, "get-text-style-basis", MethodGetBasis);
  module.DefineClassPrimitive1(cls, "set-text-style-basis", MethodSetBasis);
  module.DefineClassPrimitive1(cls, "get-text-style-font", MethodGetFont);
  module.DefineClassPrimitive1(cls, "set-text-style-font", MethodSetFont);
  for (const IntegerProperty& p : kIntegerProperties) {
    module.DefineClassPrimitive1(cls, p.getter, p.get);
    module.DefineClassPrimitive1(cls, p.setter, p.set);
  }
  // The mask is registered apart from the table, as its setter treats NIL differently and has no
  // property bit to clear.
  module.DefineClassPrimitive1(cls, "get-text-style-style-mask", GetStyleOrMask<true>);
  module.DefineClassPrimitive1(cls, "set-text-style-style-mask", MethodSetStyleMask);
  module.DefineClassPrimitive1(cls, "get-text-style-color", GetColour<&TS::color, kSetColor>);
  module.DefineClassPrimitive1(cls, "set-text-style-color", SetColour<kSetColor>);
  module.DefineClassPrimitive1(cls, "get-text-style-background-color",
                               GetColour<&TS::backgroundColor, kSetBackgroundColor>);
  module.DefineClassPrimitive1(cls, "set-text-style-background-color", SetColour<kSetBackgroundColor>);
  module.DefineClassPrimitive1(cls, "get-text-style-properties", MethodGetProperties);
  module.DefineClassPrimitive1(cls, "set-text-style-properties", MethodSetProperties);
  module.DefineClassPrimitive1(cls, "get-text-style-tabulation", MethodGetTabulation);
  module.DefineClassPrimitive1(cls, "set-text-style-tabulation", MethodSetTabulation);
}
