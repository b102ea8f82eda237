// Writing style resources: version 16, each stored picture's data once and later records naming it.
#include <algorithm>
#include <cstring>
#include <map>

#include "graphics/text_style.h"
#include "kernel/byte_order.h"
#include "text/style_resource_writer.h"

namespace {

constexpr int32_t kObjectHeader = 9;    // +0 u32 offset, +4 i32 size, +8 alignment kind
constexpr int32_t kRepeatSize = 11;     // the header and an i16 index
// Indexes then run from 0 to 32766, which an i16 holds.
constexpr int32_t kMaxObjects = 0x7FFF; // a repeat names its first occurrence by an i16 index
constexpr int32_t kRepeatedPicture = -1;
// The same properties the reader marks for version 16. The bits themselves are not stored: a
// reader infers them from the version.
constexpr uint32_t kWrittenProperties = kSetColor | kSetFont | kSetSize | kSetStyle | kSetJustification | kSetInterline |
                                        kSetTabulation | kSetDefaultTab | kSetAlineaMargin | kSetLeftMargin |
                                        kSetRightMargin | kSetTopMargin | kSetBottomMargin;

// Offsets in a version-16 element.
enum : int {
  kStart = 0,
  kColor = 4,
  kStyle = 10,
  kSize = 12,
  kNameLength = 14,
  kName = 15,
  kJustification = 50,
  kInterline = 52,
  kTabs = 54,
  kTabKinds = 74,
  kDefaultTab = 84,
  kAlinea = 86,
  kLeft = 88,
  kRight = 90,
  kTop = 92,
  kBottom = 94,
};

// The cast keeps the bit pattern, so -1 is written as FF FF.
void Put16(uint8_t* p, int16_t n) { WriteBig16(p, static_cast<uint16_t>(n)); }

// Needs kWrittenElementSize bytes at p, already zeroed: the gap between the font name and the
// justification is not written here.
void WriteElement(const StyleElement& e, uint8_t* p) {
  WriteBig32(p + kStart, e.start);
  WriteBig16(p + kColor, e.color.red);
  WriteBig16(p + kColor + 2, e.color.green);
  WriteBig16(p + kColor + 4, e.color.blue);
  Put16(p + kStyle, e.style);
  Put16(p + kSize, e.size);
  p[kNameLength] = e.fontNameLength;
  // Copies a fixed number of bytes whatever the name's length. The reader finds the end by a zero
  // byte, not by the length byte, so a short name must have a zero after it.
  memcpy(p + kName, e.fontName, kResourceFontNameBytes);
  Put16(p + kJustification, e.justification);
  Put16(p + kInterline, e.interline);
  for (int i = 0; i < kResourceTabCount; i++) {
    Put16(p + kTabs + 2 * i, e.tabPositions[i]);
    p[kTabKinds + i] = e.tabKinds[i];
  }
  Put16(p + kDefaultTab, e.defaultTab);
  Put16(p + kAlinea, e.alineaMargin);
  Put16(p + kLeft, e.leftMargin);
  Put16(p + kRight, e.rightMargin);
  Put16(p + kTop, e.topMargin);
  Put16(p + kBottom, e.bottomMargin);
}

}  // namespace

StyleElement StyleElementOf(const TextStyle& style, uint32_t start, bool withColour) {
  StyleElement e;
  e.start = start;
  e.setBits = kWrittenProperties;
  if (withColour) e.color = style.color;
  e.style = style.style;
  e.size = style.size;
  e.fontNameLength = style.fontNameLength;
  memcpy(e.fontName, style.fontName, kResourceFontNameBytes);
  e.justification = style.justification;
  e.interline = style.interline;
  // Only the first kResourceTabCount stops fit the format; further ones in the style are not
  // written.
  std::copy(style.tabPositions, style.tabPositions + kResourceTabCount, e.tabPositions);
  std::copy(style.tabKinds, style.tabKinds + kResourceTabCount, e.tabKinds);
  e.defaultTab = style.defaultTab;
  e.alineaMargin = style.alineaMargin;
  e.leftMargin = style.leftMargin;
  e.rightMargin = style.rightMargin;
  e.topMargin = style.topMargin;
  e.bottomMargin = style.bottomMargin;
  return e;
}

// Works in two passes: the first fetches the picture data and adds up the size, the second fills a
// buffer of exactly that size, so both must count the same bytes for each record. An empty result
// means the size would pass INT32_MAX; a real resource has at least its 8-byte header.
std::vector<uint8_t> EncodeStyleResource(const std::vector<StyleElement>& elements,
                                         const std::vector<StyleResourcePicture>& pictures,
                                         const StoredPictureBytes& pictureBytes) {
  // Pictures past the limit are dropped without an error.
  const size_t objectCount = std::min(pictures.size(), size_t{kMaxObjects});
  std::map<int32_t, int16_t> firstIndex;  // stored picture -> index of its first object
  std::vector<std::vector<uint8_t>> data(objectCount);
  int64_t size = kWrittenHeaderSize + int64_t{kWrittenElementSize} * static_cast<int64_t>(elements.size());
  for (size_t k = 0; k < objectCount; k++) {
    // emplace keeps an existing entry, so pictureBytes is called once for each stored picture. For
    // stored ids 7, 9, 7 the map holds 7 at 0 and 9 at 1, and the third record becomes a repeat of
    // object 0.
    if (firstIndex.emplace(pictures[k].storedId, static_cast<int16_t>(k)).second) {
      data[k] = pictureBytes(pictures[k].storedId);
      const int64_t bytes = static_cast<int64_t>(data[k].size());
      // 5 bytes of data take 9 + 5 + 1 = 15 bytes; a picture with no bytes takes just the header.
      size += kObjectHeader + bytes + (bytes & 1);
    } else {
      size += kRepeatSize;
    }
    // Tested for each picture, so no more data is fetched once the result is too large.
    if (size > INT32_MAX) return {};
  }
  // Catches elements that are too large by themselves when there are no pictures.
  if (size > INT32_MAX) return {};

  // The vector starts zeroed, which supplies the unused bytes of the elements and the pad bytes.
  std::vector<uint8_t> out(static_cast<size_t>(size));
  uint8_t* p = out.data();
  Put16(p, kWrittenStyleVersion);
  WriteBig32(p + 2, static_cast<uint32_t>(elements.size()));
  WriteBig16(p + 6, static_cast<uint16_t>(objectCount));
  p += kWrittenHeaderSize;
  for (const StyleElement& e : elements) {
    WriteElement(e, p);
    p += kWrittenElementSize;
  }
  for (size_t k = 0; k < objectCount; k++) {
    const StyleResourcePicture& picture = pictures[k];
    WriteBig32(p, picture.offset);
    p[8] = picture.kind;
    // The lookup adds nothing to the map, since the first pass entered the id of each record
    // written here.
    const int16_t first = firstIndex[picture.storedId];
    if (first != static_cast<int16_t>(k)) {
      WriteBig32(p + 4, static_cast<uint32_t>(kRepeatedPicture));
      // The index takes the place of the data and gets no padding, so the next record may begin at
      // an odd position; the reader steps over it in the same way.
      Put16(p + kObjectHeader, first);
      p += kRepeatSize;
      continue;
    }
    const size_t bytes = data[k].size();
    WriteBig32(p + 4, static_cast<uint32_t>(bytes));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes) memcpy(p + kObjectHeader, data[k].data(), bytes);
    p += kObjectHeader + bytes + (bytes & 1);  // the pad byte stays zero
  }
  return out;
}

Handle WriteStyleResource(const std::vector<StyleElement>& elements, const std::vector<StyleResourcePicture>& pictures,
                          const StoredPictureBytes& pictureBytes) {
  const std::vector<uint8_t> bytes = EncodeStyleResource(elements, pictures, pictureBytes);
  // Reached when the encoded size would not fit an int32, so the cast below loses nothing.
  if (bytes.empty()) return 0;
  Handle h = NewHandle(static_cast<int32_t>(bytes.size()));
  if (!h) return 0;
  HandleLock lock(h);
  memcpy(lock.Address(), bytes.data(), bytes.size());
  return h;
}
