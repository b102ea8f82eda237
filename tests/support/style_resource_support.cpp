// Style and old edit resources written field by field at the offsets each version keeps them at.
#include "tests/support/style_resource_support.h"

namespace {

struct Place {
  std::string& bytes;
  size_t base;
  void At16(int offset, uint16_t n) { bytes.replace(base + offset, 2, Big16(n)); }
  void At32(int offset, uint32_t n) { bytes.replace(base + offset, 4, Big32(n)); }
  void At8(int offset, uint8_t n) { bytes[base + offset] = static_cast<char>(n); }
};

void Tabs(Place& p, const FixtureElement& e, int at, int kindsAt) {
  for (int i = 0; i < 10; i++) {
    p.At16(at + 2 * i, static_cast<uint16_t>(e.firstTab + (e.firstTab ? 10 * i : 0)));
    if (kindsAt >= 0) p.At8(kindsAt + i, e.firstTabKind);
  }
}

void Margins(Place& p, const FixtureElement& e, int at) {
  p.At16(at, e.defaultTab);
  p.At16(at + 2, e.alinea);
  p.At16(at + 4, e.left);
  p.At16(at + 6, e.right);
}

void Colour(Place& p, const FixtureElement& e, int at) {
  p.At16(at, e.red);
  p.At16(at + 2, e.green);
  p.At16(at + 4, e.blue);
}

void WriteElement(int16_t version, const FixtureElement& e, Place p) {
  if (version <= 5) {
    p.At16(0, static_cast<uint16_t>(e.start));
    const int shift = version == 0 ? 0 : 6;  // versions 2 and 5 keep 4 unread bytes more
    p.At16(2 + shift, e.fontNumber);
    p.At8(4 + shift, static_cast<uint8_t>(e.style));
    p.At16(6 + shift, e.size);
    Colour(p, e, 8 + shift);
    if (version == 2 || version == 5) {
      p.At16(version == 2 ? 20 : 22, e.justification);
      p.At16(version == 2 ? 22 : 24, e.interline);
    }
    return;
  }
  p.At32(0, e.start);
  Colour(p, e, 4);
  if (version <= 11) {
    p.At16(10, e.fontNumber);
    p.At16(14, e.size);
    p.At16(22, e.style);
    const int para = version <= 7 ? 24 : version <= 9 ? 26 : 28;
    p.At16(para, e.justification);
    p.At16(para + 2, e.interline);
    if (version >= 8) {
      Tabs(p, e, para + 4, -1);
      Margins(p, e, para + 24);
    }
    return;
  }
  p.At16(10, e.style);
  p.At16(12, e.size);
  p.At8(14, static_cast<uint8_t>(e.fontName.size()));
  p.bytes.replace(p.base + 15, e.fontName.size(), e.fontName);
  const int para = version == 12 ? 52 : 50;
  p.At16(para, e.justification);
  p.At16(para + 2, e.interline);
  Tabs(p, e, para + 4, version == 12 ? -1 : 74);
  Margins(p, e, version == 12 ? 76 : 84);
  if (version == 16) {
    p.At16(92, e.top);
    p.At16(94, e.bottom);
  }
}

}  // namespace

std::string FramedPicture(int16_t bottom, int16_t right) {
  return Big16(14) + Big16(0) + Big16(0) + Big16(bottom) + Big16(right) + std::string("\x11\x01\xFF\x00", 4);
}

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

int HeaderSize(int16_t version) { return version == 0 ? 0 : version <= 7 ? 2 : 8; }

std::string ObjectBytes(const FixtureObject& object, bool withKind) {
  std::string bytes = Big32(object.offset) + Big32(static_cast<uint32_t>(object.size));
  if (withKind) bytes += static_cast<char>(object.kind);
  if (object.size == -1) return bytes + Big16(static_cast<uint16_t>(object.index));
  bytes += object.data;
  if (object.data.size() % 2) bytes += '\0';
  return bytes;
}

std::string StyleResourceBytes(int16_t version, const std::vector<FixtureElement>& elements,
                               const std::vector<FixtureObject>& objects) {
  std::string bytes(HeaderSize(version) + ElementSize(version) * elements.size(), '\0');
  for (size_t i = 0; i < elements.size(); i++)
    WriteElement(version, elements[i], Place{bytes, HeaderSize(version) + ElementSize(version) * i});
  if (version == 0) return bytes;  // the first element's start is the version word
  bytes.replace(0, 2, Big16(static_cast<uint16_t>(version)));
  if (version <= 7) return bytes;
  bytes.replace(2, 4, Big32(static_cast<uint32_t>(elements.size())));
  bytes.replace(6, 2, Big16(static_cast<uint16_t>(objects.size())));
  for (const FixtureObject& object : objects) bytes += ObjectBytes(object, version >= 14);
  return bytes;
}

std::string OldEditBytes(bool offsetMode, const std::vector<std::pair<uint32_t, std::string>>& entries) {
  std::string bytes = offsetMode ? Big32(0xFFFFFFFF) : "";
  for (const auto& entry : entries) {
    bytes += Big32(entry.first) + Big32(static_cast<uint32_t>(entry.second.size())) + entry.second;
    if (entry.second.size() % 2) bytes += '\0';
  }
  return bytes;
}

namespace {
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
  for (uint32_t word : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    plan.values.push_back(Big32(word));
    plan.values.push_back(Big16(word));
  }
  // The count after the version, and the last element's fields.
  plan.focus = {{2, 1}};
  if (bytes.size() >= 11) plan.focus.push_back({bytes.size() - 11, 11});
  return mutator.Mutate(bytes, plan);
}

