// Reading style resources: one walk over a table of the layouts of every version, the checks that
// refuse a damaged resource before anything is applied, and font names resolved.
#include <algorithm>
#include <cstring>

#include "graphics/font.h"
#include "graphics/text_style.h"
#include "kernel/byte_cursor.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "text/style_resource_reader.h"

namespace {

// Negative, so it cannot be mistaken for a byte offset in an element.
constexpr int kAbsent = -1;
constexpr int32_t kVersionWordSize = 2;
constexpr int32_t kCountedHeaderSize = 8;  // +0 version, +2 u32 element count, +6 u16 object count
constexpr int32_t kShortObjectHeader = 8;  // +0 u32 offset, +4 i32 size
constexpr int32_t kLongObjectHeader = 9;   // the same and an alignment kind byte
constexpr int32_t kRepeatIndexSize = 2;
// Stands in the size field of an object that has no data of its own; an i16 index follows the
// header instead.
constexpr int32_t kRepeatedPicture = -1;

// Where a version keeps each field in its elements; kAbsent for what it does not carry.
struct StyleLayout {
  int16_t version;
  int32_t header;  // bytes before the first element: the version word, the counted header, or none
  bool counted;    // counts in an 8-byte header; else the element count follows from the size
  int32_t elementSize;
  bool longStart;  // u32 start; else u16
  int color, fontNumber, fontName, style, size;
  bool byteStyle, macSize;
  int justification, interline, tabs, tabKinds, defaultTab, alinea, left, right, top, bottom;
  bool longObjects;  // objects carry an alignment kind byte
};

// ReadElement stops at the first missing group, so the groups must build up: a row with top and
// bottom margins needs the tab group, and a row with tabs needs justification and interline. Each
// row gives either a font number or a font name. Version 0 has no header: its elements begin at
// byte 0, so the word read as the version is also the first element's start, which is therefore 0.
constexpr StyleLayout kLayouts[] = {
  // ver hdr counted size long  col fnum name sty siz  byte   mac    just intl tabs kind dtab alin left rght top  bot  longObj
  {0,  0, false, 14, false, 8,   2, kAbsent,  4,  6, true,  true,  kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, false},
  {2,  2, false, 24, false, 14,  8, kAbsent, 10, 12, true,  true,  20, 22, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, false},
  {5,  2, false, 26, false, 14,  8, kAbsent, 10, 12, true,  true,  22, 24, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, false},
  {6,  2, false, 28, true,  4,  10, kAbsent, 22, 14, false, true,  24, 26, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, false},
  {7,  2, false, 28, true,  4,  10, kAbsent, 22, 14, false, false, 24, 26, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, false},
  {8,  8, true,  58, true,  4,  10, kAbsent, 22, 14, false, true,  26, 28, 30, kAbsent, 50, 52, 54, 56, kAbsent, kAbsent, false},
  {9,  8, true,  58, true,  4,  10, kAbsent, 22, 14, false, false, 26, 28, 30, kAbsent, 50, 52, 54, 56, kAbsent, kAbsent, false},
  {10, 8, true,  60, true,  4,  10, kAbsent, 22, 14, false, true,  28, 30, 32, kAbsent, 52, 54, 56, 58, kAbsent, kAbsent, false},
  {11, 8, true,  60, true,  4,  10, kAbsent, 22, 14, false, false, 28, 30, 32, kAbsent, 52, 54, 56, 58, kAbsent, kAbsent, false},
  {12, 8, true,  84, true,  4, kAbsent, 14, 10, 12, false, false, 52, 54, 56, kAbsent, 76, 78, 80, 82, kAbsent, kAbsent, false},
  {14, 8, true,  92, true,  4, kAbsent, 14, 10, 12, false, false, 50, 52, 54, 74, 84, 86, 88, 90, kAbsent, kAbsent, true},
  {16, 8, true,  96, true,  4, kAbsent, 14, 10, 12, false, false, 50, 52, 54, 74, 84, 86, 88, 90, 92, 94, true},
};

const StyleLayout* LayoutOf(int16_t version) {
  for (const StyleLayout& layout : kLayouts)
    if (layout.version == version) return &layout;
  return nullptr;
}

// The element at the cursor's position, its start clamped into [floor, stretchLength].
StyleElement ReadElement(const StyleLayout& layout, const ByteCursor& at, uint32_t floor, uint32_t stretchLength) {
  StyleElement e;
  at.At(0, layout.elementSize);  // the whole element is present
  const uint32_t start = layout.longStart ? at.U32At(0) : at.U16At(0);
  // Starts never decrease and never pass the stretch's end. In a stretch of 100 characters, stored
  // starts 0, 40, 30, 250 become 0, 40, 40, 100. The floor is the previous clamped start, so it
  // cannot itself exceed stretchLength.
  e.start = std::max(floor, std::min(start, stretchLength));

  e.color = RGBColor{at.U16At(layout.color), at.U16At(layout.color + 2), at.U16At(layout.color + 4)};
  // The byte form is read unsigned, so its top bit does not turn the style negative.
  e.style = layout.byteStyle ? at.U8At(layout.style) : at.S16At(layout.style);
  const int16_t size = at.S16At(layout.size);
  e.size = layout.macSize ? MapMacFontSize(size) : size;
  if (layout.fontNumber != kAbsent) {
    strncpy(e.fontName, GetFontName(at.S16At(layout.fontNumber)), kFontNameLength);
  } else {
    // The byte at fontName is the stored length, which is skipped: the name ends at its first
    // zero, or after kFontNameLength bytes when there is none.
    const char* name = reinterpret_cast<const char*>(at.At(layout.fontName + 1, kFontNameLength));
    memcpy(e.fontName, name, strnlen(name, kFontNameLength));
    // Marks the name for ResolveStyleFontNames, which leaves names obtained from a font number
    // alone.
    e.fontByName = true;
  }
  // Neither copy adds a zero after a name that fills kFontNameLength bytes, so this count relies
  // on a zero already standing behind it in the new element.
  e.fontNameLength = static_cast<uint8_t>(strlen(e.fontName));
  // The bits grow with each group read, so FillScratchStyle later leaves alone the properties this
  // version does not carry.
  e.setBits = kSetColor | kSetFont | kSetSize | kSetStyle;

  if (layout.justification == kAbsent) return e;
  e.justification = at.S16At(layout.justification);
  e.interline = at.S16At(layout.interline);
  e.setBits |= kSetJustification | kSetInterline;

  if (layout.tabs == kAbsent) return e;
  for (int i = 0; i < kResourceTabCount; i++) {
    e.tabPositions[i] = at.S16At(layout.tabs + 2 * i);
    // Versions that store positions without kinds get kind 0 for each tab.
    e.tabKinds[i] = layout.tabKinds == kAbsent ? 0 : at.U8At(layout.tabKinds + i);
  }
  e.defaultTab = at.S16At(layout.defaultTab);
  e.alineaMargin = at.S16At(layout.alinea);
  e.leftMargin = at.S16At(layout.left);
  e.rightMargin = at.S16At(layout.right);
  e.setBits |= kSetTabulation | kSetDefaultTab | kSetAlineaMargin | kSetLeftMargin | kSetRightMargin;

  if (layout.top == kAbsent) return e;
  e.topMargin = at.S16At(layout.top);
  e.bottomMargin = at.S16At(layout.bottom);
  e.setBits |= kSetTopMargin | kSetBottomMargin;
  return e;
}

// The objects from the cursor's position on; throws ByteDataEnd for any that does not hold.
void ReadObjects(const StyleLayout& layout, ByteCursor& in, uint16_t count, uint32_t stretchLength,
                 std::vector<StyleObject>* objects) {
  for (uint16_t k = 0; k < count; k++) {
    // Requires the whole fixed header before its fields are taken; the alignment kind byte makes
    // it 9 bytes instead of 8.
    in.Need(layout.longObjects ? kLongObjectHeader : kShortObjectHeader);
    StyleObject object;
    object.offset = in.U32();
    const int32_t size = in.S32();
    if (layout.longObjects) object.kind = in.U8();
    // An offset equal to stretchLength is refused too, because it must name a character inside the
    // stretch.
    if (object.offset >= stretchLength) ByteCursor::Damaged();
    if (size == kRepeatedPicture) {
      const int16_t index = in.S16();
      // A repeat may point only backwards, so object 0 cannot be one, and following repeats from
      // any object ends at one with its own data.
      if (index < 0 || index >= k) ByteCursor::Damaged();
      object.repeatOf = index;
    } else {
      // -1 was handled above, so any other negative size is damage.
      if (size < 0) ByteCursor::Damaged();
      // Records where the data lies and copies nothing; the caller needs the resource's bytes to
      // get at the picture.
      object.dataOffset = static_cast<int32_t>(in.Position());
      object.dataSize = size;
      // Data of odd size is followed by a pad byte: 5 bytes advance the cursor by 6. The sum is
      // 64-bit because the largest int32 size plus its pad would overflow.
      in.Skip(int64_t{size} + (size & 1));
    }
    objects->push_back(object);
  }
}

// Entries of Fonts that are not strings are passed over, and the walk ends at the first tail that
// is not a pair.
bool IsInstalledFont(const char* name) {
  for (Value fonts = SymbolEntryOf(InternSymbol("Fonts"))->value; IsPair(fonts); fonts = Cdr(fonts))
    if (GetTag(Car(fonts)) == TAG_STRING && EqualCString(StringText(Car(fonts)), name, false, true)) return true;
  return false;
}

// The string after the first key of Font-Alist that is the string `name`, or `T` when name is
// null; null when there is none.
const char* FontAlistName(const char* name) {
  for (Value pairs = SymbolEntryOf(InternSymbol("Font-Alist"))->value; IsPair(pairs); pairs = Cdr(pairs)) {
    Value pair = Car(pairs);
    if (!IsPair(pair)) continue;
    Value key = Car(pair);
    const bool match = name ? GetTag(key) == TAG_STRING && strcmp(StringText(key), name) == 0 : key == T;
    if (match) return GetTag(Cdr(pair)) == TAG_STRING ? StringText(Cdr(pair)) : nullptr;
  }
  return nullptr;
}

}  // namespace

int16_t MapMacFontSize(int16_t size) {
  switch (size) {
    case 0:
    case 12:
      return 9;
    case 9:
      return 7;
    case 10:
      return 8;
    case 14:
      return 12;
    default:
      // The product is computed as int, so it cannot overflow, and the division drops the
      // fraction: 18 gives 126 / 10 = 12. The sizes listed above do not follow this rule; 14 would
      // give 9 here, not 12.
      return static_cast<int16_t>(size * 7 / 10);
  }
}

// The version selects a row of kLayouts, the row tells how to count the elements, and the objects
// are read from where the last element ends. On false, contents may be partly filled: the version
// stays for the caller's error report, but the elements and objects are not to be used.
bool DecodeStyleResource(const uint8_t* bytes, int32_t size, uint32_t stretchLength, StyleResourceContents* contents) {
  *contents = StyleResourceContents{};
  ByteCursor in(bytes, size);
  try {
    contents->version = in.S16At(0);
    const StyleLayout* layout = LayoutOf(contents->version);
    if (!layout) return false;
    uint32_t count;
    uint16_t objectCount = 0;
    if (layout->counted) {
      in.Need(kCountedHeaderSize);
      count = in.U32At(2);
      objectCount = in.U16At(6);
      // Checked before the reserve below, so a damaged count cannot ask for a huge allocation. The
      // product is 64-bit: 50,000,000 elements of 96 bytes make 4,800,000,000, which would wrap in
      // 32 bits and could pass.
      if (kCountedHeaderSize + int64_t{count} * layout->elementSize > size) return false;
    } else {
      // Cannot go negative: reading the version proved there are 2 bytes, and these headers take 2
      // or none. Bytes short of a whole element are ignored, so 51 bytes of version 2 give (51 -
      // 2) / 24 = 2 elements.
      count = static_cast<uint32_t>((size - layout->header) / layout->elementSize);
    }
    in.Skip(layout->header);
    // Without elements the resource is accepted as empty, and any objects its header counts are
    // not read.
    if (count == 0) return true;
    contents->elements.reserve(count);
    uint32_t floor = 0;
    for (uint32_t i = 0; i < count; i++) {
      contents->elements.push_back(ReadElement(*layout, in, floor, stretchLength));
      // ReadElement leaves the cursor where it is; this loop carries the clamped start on to the
      // next element and then moves the cursor.
      floor = contents->elements.back().start;
      in.Skip(layout->elementSize);
    }
    ReadObjects(*layout, in, objectCount, stretchLength, &contents->objects);
    return true;
  } catch (const ByteDataEnd&) {
    return false;
  }
}

void ResolveStyleFontNames(StyleResourceContents* contents) {
  for (StyleElement& e : contents->elements) {
    if (!e.fontByName || IsInstalledFont(e.fontName)) continue;
    const char* replacement = FontAlistName(e.fontName);
    // The replacement is taken as it stands, without a check that it is itself installed.
    if (!replacement) replacement = FontAlistName(nullptr);
    if (!replacement) continue;
    // strncpy adds no zero to a replacement that fills kFontNameLength, so the strlen below
    // depends on the array having been cleared first.
    memset(e.fontName, 0, sizeof e.fontName);
    strncpy(e.fontName, replacement, kFontNameLength);
    e.fontNameLength = static_cast<uint8_t>(strlen(e.fontName));
  }
}

StyleResourceContents ReadStyleResource(Handle resource, uint32_t stretchLength) {
  StyleResourceContents contents;
  const int32_t size = GetHandleSize(resource);
  if (size == 0) return contents;
  bool decoded;
  {
    // The block releases the lock before an error is raised or fonts are looked up. The contents
    // hold copies and offsets, no pointers into the resource, so they stay valid afterwards.
    HandleLock lock(resource);
    decoded = DecodeStyleResource(static_cast<const uint8_t*>(lock.Address()), size, stretchLength, &contents);
  }
  // With fewer than 2 bytes the version was never read and is still 0, which is also a real
  // version, so NIL is reported instead.
  if (!decoded) RaiseError(kErrStyleResource, size < kVersionWordSize ? NIL : MakeFixnum(contents.version));
  ResolveStyleFontNames(&contents);
  return contents;
}

void FillScratchStyle(const StyleElement& e, TextStyle* scratch) {
  if (e.setBits & kSetColor) scratch->SetColor(e.color);
  if (e.setBits & kSetFont) scratch->SetFont(e.fontName);
  if (e.setBits & kSetSize) scratch->SetSize(e.size);
  if (e.setBits & kSetStyle) {
    scratch->SetStyle(e.style);
    scratch->SetStyleMask(-1);
  }
  if (e.setBits & kSetJustification) scratch->SetJustification(e.justification);
  if (e.setBits & kSetInterline) scratch->SetInterline(e.interline);
  if (e.setBits & kSetTabulation) {
    // The scratch style may have more tab stops than an element, so its arrays are cleared to
    // their full length before the element's stops are copied over the front.
    std::fill(std::begin(scratch->tabPositions), std::end(scratch->tabPositions), int16_t{0});
    std::fill(std::begin(scratch->tabKinds), std::end(scratch->tabKinds), uint8_t{0});
    std::copy(std::begin(e.tabPositions), std::end(e.tabPositions), scratch->tabPositions);
    std::copy(std::begin(e.tabKinds), std::end(e.tabKinds), scratch->tabKinds);
    // The arrays were written directly, not through a setter, so the bit is set by hand.
    scratch->setBits |= kSetTabulation;
  }
  if (e.setBits & kSetDefaultTab) scratch->SetDefaultTab(e.defaultTab);
  if (e.setBits & kSetAlineaMargin) scratch->SetAlineaMargin(e.alineaMargin);
  if (e.setBits & kSetLeftMargin) scratch->SetLeftMargin(e.leftMargin);
  if (e.setBits & kSetRightMargin) scratch->SetRightMargin(e.rightMargin);
  if (e.setBits & kSetTopMargin) scratch->SetTopMargin(e.topMargin);
  if (e.setBits & kSetBottomMargin) scratch->SetBottomMargin(e.bottomMargin);
}
