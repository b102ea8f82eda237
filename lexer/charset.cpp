// Character sets of the lexer: bits set from texts and from predicates.
#include "lexer/charset.h"

#include "kernel/eval.h"
#include "kernel/number.h"

namespace {

// Fills a set from a text's bytes or from a predicate's answers, translating between bit numbers
// and unsigned codes: bit 0 is code 128, bit 128 is code 0, and bit 256 wraps to 128 again.
uint8_t CodeOfBit(int bit) { return static_cast<uint8_t>((bit + 128) & 0xFF); }

template <class Ask>
Charset::Bits BitsAnswered(Ask ask) {
  // Answers gather in a local, so a predicate that raises leaves the old set as it was.
  Charset::Bits bits;
  for (int i = 0; i < Charset::kBitCount; i++) bits[i] = IsTrue(ask(MakeFixnum(CodeOfBit(i))));
  return bits;
}

}  // namespace

void Charset::SetChars(const char* text, uint32_t length, bool remove) {
  for (uint32_t i = 0; i < length; i++) bits[BitOf(static_cast<uint8_t>(text[i]))] = !remove;
}

Charset::Bits Charset::ByPredicate(Prim1 predicate) { return BitsAnswered(predicate); }

Charset::Bits Charset::ByFunction(Value function) {
  return BitsAnswered([function](Value code) { return CallFunction(function, code, END); });
}
