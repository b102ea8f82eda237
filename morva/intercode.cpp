// Portrait codes: N = the values in the mixed radix of the layout, text = N * 20 + version in base 62.
#include "morva/intercode.h"

#include "kernel/big_integer.h"

const uint16_t kIntercodeRadix[kIntercodeRows][kIntercodeFields] = {
    {1001, 1, 1, 1, 5, 1}, {1201, 21, 9, 1, 1, 1}, {1001, 26, 9, 1, 1, 1}, {1001, 18, 1, 1, 1, 1},
    {301, 9, 1, 1, 1, 1},  {901, 17, 9, 1, 8, 3},  {601, 16, 9, 2, 1, 3},  {301, 26, 9, 1, 1, 3},
    {601, 20, 9, 1, 1, 3}, {201, 21, 1, 1, 1, 1},  {201, 13, 1, 1, 1, 1},  {301, 21, 1, 1, 1, 1},
    {201, 26, 1, 1, 1, 1}, {201, 31, 1, 1, 1, 1},  {201, 21, 1, 1, 1, 3},  {201, 23, 1, 1, 1, 1},
    {8, 1, 1, 1, 1, 1},    {101, 16, 1, 1, 1, 1},  {201, 630, 9, 1, 1, 1}, {101, 630, 9, 1, 1, 1},
    {201, 630, 1, 1, 7, 1}, {201, 630, 1, 1, 1, 1}};

namespace {

constexpr uint16_t kVersionRadix = 20;
constexpr uint16_t kTextRadix = 62;
constexpr int kLegacyRows = 16;
constexpr int kLegacyFields = 3;
constexpr uint16_t kLegacyPartLimit = 500;  // a legacy row-6 part past 500 was a row-17 part

// The radix of each field of the older layout (version 0).
constexpr uint16_t kLegacyRadix[kLegacyRows][kLegacyFields] = {
    {901, 5, 1},  {1201, 21, 9}, {901, 26, 9}, {1001, 18, 1}, {301, 9, 1},  {901, 17, 1},
    {601, 16, 9}, {301, 26, 9},  {601, 20, 9}, {201, 21, 1},  {201, 13, 1}, {301, 21, 1},
    {201, 26, 1}, {201, 31, 1},  {201, 21, 1}, {201, 23, 1}};

// A character's digit, the character read as a signed byte: codes of other programs were written
// so, and a byte above 127 adds its wrapped negative value.
uint16_t CodeDigit(char c) {
  if (c == '+') return 18;
  if (c == '-') return 47;
  if (c == '=') return 24;
  const int signedCode = static_cast<signed char>(c);
  if (signedCode <= '9') return static_cast<uint16_t>(signedCode - 48);
  if (signedCode > 'Z') return static_cast<uint16_t>(signedCode - 61);
  return static_cast<uint16_t>(signedCode - 55);
}

void DecodeCurrentLayout(Intercode& code, BigInteger& n) {
  for (int row = kIntercodeRows - 1; row >= 0; row--)
    for (int field = kIntercodeFields - 1; field >= 0; field--)
      code.values[row][field] = static_cast<uint16_t>(n.DivideShort(kIntercodeRadix[row][field]));
}

// The older layout read into rows 0 to 15, then carried over to the current one but for the
// five-valued field of row 0, which stays in field 1 for the caller to place.
void DecodeLegacyLayout(Intercode& code, BigInteger& n) {
  for (auto& row : code.values)
    for (uint16_t& value : row) value = 0;
  for (int row = kLegacyRows - 1; row >= 0; row--)
    for (int field = kLegacyFields - 1; field >= 0; field--)
      code.values[row][field] = static_cast<uint16_t>(n.DivideShort(kLegacyRadix[row][field]));
  code.values[0][4] = code.values[0][2];
  code.values[0][2] = 0;
  uint16_t* row6 = code.values[6];
  if (row6[0] > kLegacyPartLimit) {
    const uint16_t largest = kIntercodeRadix[17][1] - 1;
    code.values[17][0] = static_cast<uint16_t>(row6[0] - kLegacyPartLimit);
    code.values[17][1] = row6[1] > largest - 4 ? largest : static_cast<uint16_t>(row6[1] + 4);
    for (int field = 0; field < kIntercodeFields; field++) row6[field] = 0;
  }
  for (int row = kLegacyRows - 1; row >= 0; row--)
    if (kIntercodeRadix[row][5] > 1 && code.values[row][0] != 0) code.values[row][5] = 2;
}

// 20 times the product of both layouts' radices: the decoded fields depend only on N modulo it.
BigInteger DecodedModulus() {
  BigInteger m(kVersionRadix);
  for (const auto& row : kIntercodeRadix)
    for (uint16_t radix : row) m.MultiplyShort(radix);
  for (const auto& row : kLegacyRadix)
    for (uint16_t radix : row) m.MultiplyShort(radix);
  return m;
}

}  // namespace

void EncodeIntercode(Intercode& code) {
  BigInteger n;
  for (int row = 0; row < kIntercodeRows; row++)
    for (int field = 0; field < kIntercodeFields; field++) {
      n.MultiplyShort(kIntercodeRadix[row][field]);
      n.AddShort(code.values[row][field]);
    }
  code.text[0] = 0;
  if (n.IsZero()) return;
  n.MultiplyShort(kVersionRadix);
  n.AddShort(1);
  n.ToRadixText(code.text, sizeof code.text, kTextRadix);
}

bool DecodeIntercode(Intercode& code, const char* text, size_t length) {
  // N is kept below a few times the modulus, so that a text of any length decodes in linear time.
  const BigInteger modulus = DecodedModulus();
  const uint16_t reduceAt = static_cast<uint16_t>(modulus.Count() * 2);
  BigInteger n, remainder;
  for (size_t i = 0; i < length; i++) {
    n.MultiplyShort(kTextRadix);
    n.AddShort(CodeDigit(text[i]));
    if (n.Count() > reduceAt) {
      n.DivMod(modulus, remainder);
      n.Assign(remainder);
    }
  }
  code.version = static_cast<uint16_t>(n.DivideShort(kVersionRadix));
  if (code.version == 1) {
    DecodeCurrentLayout(code, n);
    return true;
  }
  if (code.version == 0) {
    DecodeLegacyLayout(code, n);
    return true;
  }
  return false;
}
