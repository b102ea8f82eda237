// Style and old edit resources written field by field at the offsets each version keeps them at.
#include "tests/support/style_resource_support.h"

namespace {

// A first tab of 36 gives 36, 46 and so on to 126, while 0 leaves all ten at 0 instead of counting
// up from it. A negative kindsAt is for layouts that have no tab kinds.
void Tabs(ByteWriter& element, const FixtureElement& e, int at, int kindsAt) {
  for (int i = 0; i < 10; i++) {
    element.PutBig16(at + 2 * i, static_cast<uint16_t>(e.firstTab + (e.firstTab ? 10 * i : 0)));
    if (kindsAt >= 0) element.PutU8(kindsAt + i, e.firstTabKind);
  }
}

void Margins(ByteWriter& element, const FixtureElement& e, int at) {
  element.PutBig16(at, e.defaultTab).PutBig16(at + 2, e.alinea).PutBig16(at + 4, e.left).PutBig16(at + 6, e.right);
}

void Colour(ByteWriter& element, const FixtureElement& e, int at) {
  element.PutBig16(at, e.red).PutBig16(at + 2, e.green).PutBig16(at + 4, e.blue);
}

// The element's fields at the offsets of the version; what no field covers stays zero.
std::string ElementBytes(int16_t version, const FixtureElement& e) {
  // The element starts at its full size in zeros, so each Put overwrites a fixed offset and the
  // order of the calls matters only where fields overlap.
  ByteWriter element(std::string(ElementSize(version), '\0'));
  if (version <= 5) {
    element.PutBig16(0, e.start);
    // In version 0 the colour ends the element at byte 14. With the shift it ends at 20, where
    // version 2 puts the justification; version 5 puts it at 22.
    const int shift = version == 0 ? 0 : 6;  // versions 2 and 5 keep 4 unread bytes more
    element.PutBig16(2 + shift, e.fontNumber).PutU8(4 + shift, e.style).PutBig16(6 + shift, e.size);
    Colour(element, e, 8 + shift);
    if (version == 2 || version == 5)
      element.PutBig16(version == 2 ? 20 : 22, e.justification).PutBig16(version == 2 ? 22 : 24, e.interline);
    return element.Data();
  }
  element.PutBig32(0, e.start);
  Colour(element, e, 4);
  if (version <= 11) {
    element.PutBig16(10, e.fontNumber).PutBig16(14, e.size).PutBig16(22, e.style);
    // The paragraph fields must end exactly at ElementSize. In version 8, 26 holds justification
    // and interline, 30 the ten tabs and 50 the four margins, which end at 58; versions 10 and 11
    // lie 2 bytes further on.
    const int para = version <= 7 ? 24 : version <= 9 ? 26 : 28;
    element.PutBig16(para, e.justification).PutBig16(para + 2, e.interline);
    if (version >= 8) {
      Tabs(element, e, para + 4, -1);
      Margins(element, e, para + 24);
    }
    return element.Data();
  }
  // The length byte and name have the room from 14 up to para: 37 characters in version 12, 35 in
  // 14 and 16. A longer name runs into the paragraph fields, which are written over it.
  element.PutBig16(10, e.style).PutBig16(12, e.size).PutBytes(14, ByteWriter().PString(e.fontName).Data());
  const int para = version == 12 ? 52 : 50;
  element.PutBig16(para, e.justification).PutBig16(para + 2, e.interline);
  // Versions 14 and 16 keep ten kind bytes at 74, right after the tabs at 54 to 73, which moves
  // the margins to 84.
  Tabs(element, e, para + 4, version == 12 ? -1 : 74);
  Margins(element, e, version == 12 ? 76 : 84);
  if (version == 16) element.PutBig16(92, e.top).PutBig16(94, e.bottom);
  return element.Data();
}

}  // namespace

std::string FramedPicture(int16_t bottom, int16_t right) {
  // The picture's size word, its frame, then the version 1 opcode, the end opcode and a pad byte.
  ByteWriter picture;
  // The size word of 14 counts the whole picture, itself and the pad byte included: 2 + 8 + 4.
  picture.Big16(14).Big16(0).Big16(0).Big16(bottom).Big16(right).U8(0x11).U8(0x01).U8(0xFF).U8(0);
  return picture.Data();
}

// Must agree with the offsets in ElementBytes. A version without a case gets the 96 bytes of
// version 16.
int ElementSize(int16_t version) {
  switch (version) {
    case 0: return 14;
    case 2: return 24;
    case 5: return 26;
    case 6: case 7: return 28;
    case 8: case 9: return 58;
    case 10: case 11: return 60;
    case 12: return 84;
    case 14: return 92;
    default: return 96;
  }
}

// The 8 bytes are the version word, a 32-bit element count and a 16-bit object count.
int HeaderSize(int16_t version) { return version == 0 ? 0 : version <= 7 ? 2 : 8; }

std::string ObjectBytes(const FixtureObject& object, bool withKind) {
  ByteWriter bytes;
  bytes.Big32(object.offset).Big32(static_cast<uint32_t>(object.size));
  if (withKind) bytes.U8(object.kind);
  // A size of -1 selects the two-byte index in place of data. Padding follows the length of the
  // data, not `size`, and leaves the kind byte out of account: "PICT1" with a kind takes 4 + 4 + 1
  // + 5 + 1 = 15 bytes.
  if (object.size == -1)
    bytes.Big16(static_cast<uint16_t>(object.index));
  else
    bytes.Append(object.data).Fill(object.data.size() % 2);
  return bytes.Data();
}

std::string StyleResourceBytes(int16_t version, const std::vector<FixtureElement>& elements,
                               const std::vector<FixtureObject>& objects) {
  ByteWriter bytes;
  if (version != 0) bytes.Big16(static_cast<uint16_t>(version));  // in version 0 the first element's start is first
  // Below version 8 no count is written, so only the length of the resource tells how many
  // elements it has.
  if (version >= 8) bytes.Big32(static_cast<uint32_t>(elements.size())).Big16(static_cast<uint16_t>(objects.size()));
  for (const FixtureElement& e : elements) bytes.Append(ElementBytes(version, e));
  if (version >= 8)
    for (const FixtureObject& object : objects) bytes.Append(ObjectBytes(object, version >= 14));
  return bytes.Data();
}

std::string OldEditBytes(bool offsetMode, const std::vector<std::pair<uint32_t, std::string>>& entries) {
  ByteWriter bytes;
  if (offsetMode) bytes.Big32(0xFFFFFFFF);
  for (const auto& entry : entries)
    bytes.Big32(entry.first).Big32(static_cast<uint32_t>(entry.second.size())).Append(entry.second).Fill(entry.second.size() % 2);
  return bytes.Data();
}

namespace {
// These are the versions ElementSize tells apart; one added there needs adding here to reach the
// mutation loops.
const int16_t kVersions[] = {0, 2, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
}  // namespace


std::vector<std::string> StyleResourceOriginals() {
  std::vector<std::string> originals;
  for (int16_t version : kVersions) {
    std::vector<FixtureElement> elements(3);
    elements[1].start = 4;
    elements[1].fontName = "Geneva";
    elements[2].start = 9;
    elements[2].size = 24;
    std::vector<FixtureObject> objects;
    // The repeats name their object by zero-based index: the third repeats "PICT1", the fourth
    // "P2".
    if (version >= 8) objects = {{1, 5, 1, 0, "PICT1"}, {2, 2, 2, 0, "P2"}, {5, -1, 3, 0, ""}, {7, -1, 0, 1, ""}};
    originals.push_back(StyleResourceBytes(version, elements, objects));
  }
  return originals;
}

std::string MutatedResource(Mutator& mutator, const std::string& bytes) {
  MutationPlan plan;
  plan.edits = {Edit::kResize, Edit::kSet, Edit::kValue, Edit::kInsert, Edit::kErase};
  plan.mostEdits = 3;
  plan.longestRun = 8;
  plan.values.clear();
  // The edges of signed and unsigned 16-bit and 32-bit numbers, each offered in both widths
  // because counts, sizes and indexes differ in width.
  for (uint32_t word : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    plan.values.push_back(Big32(word));
    plan.values.push_back(Big16(word));
  }
  // The count after the version, and the last element's fields.
  plan.focus = {{2, 1}};
  // From version 14 on these 11 bytes are exactly the closing repeat of StyleResourceOriginals:
  // offset 4, size 4, kind 1, index 2. The size test keeps the unsigned subtraction from wrapping.
  if (bytes.size() >= 11) plan.focus.push_back({bytes.size() - 11, 11});
  return mutator.Mutate(bytes, plan);
}

