// Portrait codes: a portrait's 22 rows of 6 small numbers packed into one short base-62 text (a
// mixed-radix number with a version digit) and unpacked again, the older 16-row layout included.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kIntercodeRows = 22;
constexpr int kIntercodeFields = 6;
constexpr size_t kIntercodeTextSize = 101;  // 100 characters and a zero: codes of any 16-bit values take at most 57

// The radix of each field of the current layout (version 1): a field's values run below it.
extern const uint16_t kIntercodeRadix[kIntercodeRows][kIntercodeFields];

struct Intercode {
  uint16_t version = 0;
  uint16_t values[kIntercodeRows][kIntercodeFields] = {};
  char text[kIntercodeTextSize] = {};
};

// Writes the version-1 code of the values into the record's text; the empty text when all are 0.
void EncodeIntercode(Intercode& code);
// Fills the version and the values from the code text (of any length): true for versions 0 and 1,
// a version-0 code carried over to the current layout; false for any other version.
bool DecodeIntercode(Intercode& code, const char* text, size_t length);
