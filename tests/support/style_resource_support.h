// Style and old edit resources as bytes, built field by field for the style resource tests.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "tests/support/mutation.h"

struct FixtureElement {
  uint32_t start = 0;
  int16_t fontNumber = 0;     // versions 0 to 11
  std::string fontName;       // versions 12 on
  int16_t style = 0;
  int16_t size = 12;
  uint16_t red = 0, green = 0, blue = 0;
  int16_t justification = 0;
  uint16_t interline = 100;
  int16_t firstTab = 0;       // the first tab position; the other nine follow it 10 apart
  uint8_t firstTabKind = 0;   // versions 14 on
  int16_t defaultTab = 0, alinea = 0, left = 0, right = 0;
  int16_t top = 0, bottom = 0;  // version 16
};

struct FixtureObject {
  uint32_t offset = 0;
  int32_t size = 0;    // -1: a repeat of object `index`; else the size of `data`
  uint8_t kind = 0;    // written in versions 14 and 16
  int16_t index = 0;
  std::string data;
};

// A picture of version 1: its frame from (0, 0) to (bottom, right) and an end code.
std::string FramedPicture(int16_t bottom, int16_t right);

// A resource of the version: the version word (none for 0) or the counted header, the elements,
// then the objects (versions 8 on), each in that version's layout.
std::string StyleResourceBytes(int16_t version, const std::vector<FixtureElement>& elements,
                               const std::vector<FixtureObject>& objects = {});
// An object written as is: `size` and `data` need not agree.
std::string ObjectBytes(const FixtureObject& object, bool withKind);

// Size of an element of the version.
int ElementSize(int16_t version);
// Bytes before the first element.
int HeaderSize(int16_t version);

// An old edit resource: a negative mode word first in offset mode; each entry anchor, size, data
// padded to even.
std::string OldEditBytes(bool offsetMode, const std::vector<std::pair<uint32_t, std::string>>& entries);

// A resource of every version read by the mutation loops: three elements, and from version 8 on
// two pictures and two repeats, for a stretch of 12 characters.
std::vector<std::string> StyleResourceOriginals();
// A mutant of a resource: cut short, bytes changed, edge words where counts, sizes and indexes lie,
// bytes added or removed.
std::string MutatedResource(Mutator& mutator, const std::string& bytes);
