// Text styles: character and paragraph properties, each set or left to the style's basis, the
// native peer of the language class Text-Style.
#pragma once

#include <cstdint>

#include "graphics/rgb_color.h"
#include "graphics/text_state.h"
#include "kernel/cpp_object.h"
#include "kernel/value.h"

class Module;

constexpr int kTabCount = 20;

// A property's is-set bit: bit b of byte n is bit 8n + b.
enum TextStyleProperty : uint32_t {
  kSetBasis = 1u << 0,
  kSetFont = 1u << 1,
  kSetSize = 1u << 2,
  kSetStyle = 1u << 3,  // the style bits and their mask
  kSetForceLineAscent = 1u << 4,
  kSetForceLineDescent = 1u << 5,
  kSetColor = 1u << 6,
  kSetBackgroundColor = 1u << 7,
  kSetLineHeight = 1u << 8,
  kSetAlineaMargin = 1u << 9,
  kSetLeftMargin = 1u << 10,
  kSetRightMargin = 1u << 11,
  kSetTopMargin = 1u << 12,
  kSetBottomMargin = 1u << 13,
  kSetJustification = 1u << 14,
  kSetInterline = 1u << 15,
  kSetTabulation = 1u << 16,
  kSetDefaultTab = 1u << 17,
  kSetProperties = 1u << 18,
};

// Merge flags: which properties Merge copies.
enum TextStyleMerge : int {
  kMergeParagraph = 1,
  kMergeCharacter = 2,
};

class TextStyle : public CppObject {
 public:
  bool IsTextStyle() const override { return true; }
  // Marks the properties of this style and of every style of its basis chain, whose language
  // objects stay alive with it; the chain is followed even where a basis bit is clear.
  void Mark() override;

  bool IsSet(uint32_t property) const { return (setBits & property) != 0; }
  void Clear(uint32_t property) { setBits &= ~property; }

  // --- setters: each stores the value and sets its is-set bit ---
  // At most 32 characters are kept.
  void SetFont(const char* name);
  void SetSize(int16_t n) { SetField(&TextStyle::size, kSetSize, n); }
  void SetStyle(int16_t bits) { SetField(&TextStyle::style, kSetStyle, bits); }
  // The mask has no bit of its own: it counts while the style is set.
  void SetStyleMask(int16_t mask) { styleMask = mask; }
  void SetForceLineAscent(int16_t n) { SetField(&TextStyle::forceLineAscent, kSetForceLineAscent, n); }
  void SetForceLineDescent(int16_t n) { SetField(&TextStyle::forceLineDescent, kSetForceLineDescent, n); }
  void SetColor(RGBColor c);
  void SetBackgroundColor(RGBColor c);
  void SetProperties(Value v);
  void SetLineHeight(int16_t n) { SetField(&TextStyle::lineHeight, kSetLineHeight, n); }
  void SetAlineaMargin(int16_t n) { SetField(&TextStyle::alineaMargin, kSetAlineaMargin, n); }
  void SetLeftMargin(int16_t n) { SetField(&TextStyle::leftMargin, kSetLeftMargin, n); }
  void SetRightMargin(int16_t n) { SetField(&TextStyle::rightMargin, kSetRightMargin, n); }
  void SetTopMargin(int16_t n) { SetField(&TextStyle::topMargin, kSetTopMargin, n); }
  void SetBottomMargin(int16_t n) { SetField(&TextStyle::bottomMargin, kSetBottomMargin, n); }
  void SetJustification(int16_t n) { SetField(&TextStyle::justification, kSetJustification, n); }
  void SetInterline(int16_t n) { SetField(&TextStyle::interline, kSetInterline, n); }
  void SetDefaultTab(int16_t n) { SetField(&TextStyle::defaultTab, kSetDefaultTab, n); }
  // False, and nothing changed, when the style would become its own basis somewhere down the chain:
  // basis chains never loop, so lookups, merging and marking walk them without a guard.
  bool SetBasis(TextStyle* style);
  // From a list of (position . kind) pairs, at most 20; kernel error 2 for an element that is no
  // pair of integers.
  void SetTabulation(Value pairs);
  void SetField(int16_t TextStyle::*field, uint32_t property, int16_t value) {
    this->*field = value;
    setBits |= property;
  }

  TextStyle* Basis() const { return basis; }
  // This style when it sets the property, else the first style of its basis chain that does; null
  // when none does.
  const TextStyle* FindProperty(uint32_t property) const;
  // The style bits over the basis chain: each style overrides the bits its mask selects; the mask
  // says which bits the chain defines.
  void GetStyle(int16_t* bits, int16_t* mask) const;
  // The bits GetStyle gives.
  int16_t StyleBits() const;
  // A list of (position . kind) pairs up to the first 0 position.
  Value TabList() const;
  // TabList, or NIL when this style itself sets no tabulation.
  Value GetTabulation() const { return IsSet(kSetTabulation) ? TabList() : NIL; }
  // Stored values alike, set or not; bases, masks and is-set bits aside.
  bool Equals(const TextStyle& other) const;
  // Copies what another style and its basis chain set (the deepest basis first): character
  // properties with kMergeCharacter, paragraph properties with kMergeParagraph.
  void Merge(const TextStyle& other, int flags);
  // Takes every stored value of another style: properties, is-set bits, mask and basis.
  void CopyStyleFrom(const TextStyle& other);

  uint32_t setBits = 0;
  int16_t style = 0;
  int16_t size = 12;
  uint8_t fontNameLength = 0;
  char fontName[kFontNameLength + 1] = {};
  int16_t styleMask = -1;
  int16_t forceLineAscent = 0;
  int16_t forceLineDescent = 0;
  Value properties = NIL;
  RGBColor color = {0, 0, 0};
  RGBColor backgroundColor = {0xFFFF, 0xFFFF, 0xFFFF};
  int16_t justification = 0;
  int16_t interline = 100;
  int16_t lineHeight = 0;
  int16_t tabPositions[kTabCount] = {};
  uint8_t tabKinds[kTabCount] = {};
  int16_t defaultTab = 24;
  int16_t alineaMargin = 0;
  int16_t leftMargin = 0;
  int16_t rightMargin = 0;
  int16_t topMargin = 0;
  int16_t bottomMargin = 0;

 private:
  void MergeOne(const TextStyle& other, int flags);
  TextStyle* basis = nullptr;
};

// The style behind a language Text-Style: kernel error 69 when the value has no native peer or its
// peer is no text style.
TextStyle* ValueToTextStyle(Value object);
// A symbol is first turned into a style by the function that symbolic-font holds (kernel error 69
// when it holds none).
TextStyle* ResolveTextStyle(Value value);
// The language style a value stands for: a symbol turned as above, anything else as it is.
Value ResolveTextStyleValue(Value value);

// Defines the class Text-Style under obj-kernel-class with its methods, registered by the module.
void DefineTextStyleClass(Module& module);
