// The equalities of the language (identity, eqv, equal), the truth constants and type predicates.
#include "kernel/logical.h"

#include <cstring>

#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/native_table.h"
#include "kernel/number.h"
#include "kernel/symbol.h"

namespace {

// a rounded to double precision against b at extended precision.
bool NumericEqual(Value a, Value b) {
  // Rounding applies to a only, so the order of the arguments can matter. The real 0.5 equals the
  // rational 1/2, while the real 0.1 differs from 1/10, whose extended value keeps bits that a
  // double lacks.
  return static_cast<long double>(static_cast<double>(ValueToLongDouble(a))) == ValueToLongDouble(b);
}

// Canonical big integers are equal exactly when their digit chains hold the same words.
bool EqualDigits(Value a, Value b) {
  // The sign lives in the tag, which the caller has already compared; payload 0 ends a chain.
  uint32_t x = GetPayload(a), y = GetPayload(b);
  while (x && y) {
    const Node* nx = reinterpret_cast<const Node*>(NodeSpaceBase + x);
    const Node* ny = reinterpret_cast<const Node*>(NodeSpaceBase + y);
    if (nx->second != ny->second) return false;
    x = nx->first & kPayloadMask;
    y = ny->first & kPayloadMask;
  }
  // Both chains must end together: if one number has more words, its offset is still nonzero here.
  return x == y;
}

const char* TextOf(Value v) { return GetTag(v) == TAG_SYMBOL ? SymbolName(v) : StringText(v); }

// The count is the first 4 bytes of the data; the elements follow at offset 4.
int32_t ElementCount(Value v) {
  int32_t n;
  memcpy(&n, DataOf(v), 4);
  return n;
}

}  // namespace

bool EqvValue(Value a, Value b) {
  // Numbers compare by value even across types, so the integer 1 and the real 1.0 are eqv.
  if (IsNumber(a) && IsNumber(b)) return EqualValue(a, b);
  Value ta = GetTag(a);
  if ((ta == TAG_VECTOR || ta == TAG_ARRAY) && GetTag(b) == ta) return ElementCount(a) == 0 && ElementCount(b) == 0;
  return a == b;
}

// Walks the rests by a loop; only the nesting of first elements costs native stack.
bool EqualValue(Value a, Value b) {
  for (;;) {
    // Identity settles equal integers and the common end of two lists, and is the only way for
    // tags without a case below to be equal.
    if (a == b) return true;
    Value tb = GetTag(b);
    switch (GetTag(a)) {
      case TAG_INTEGER:
        return (tb == TAG_REAL || tb == TAG_RATIONAL || tb == TAG_BIG_POSITIVE || tb == TAG_BIG_NEGATIVE) &&
               NumericEqual(a, b);
      case TAG_REAL:
        return IsNumber(b) && tb != TAG_COMPLEX && NumericEqual(a, b);
      case TAG_RATIONAL:
      case TAG_COMPLEX:
        // Parts are compared pairwise with no reduction, and a rational in first place never
        // equals a real.
        return tb == GetTag(a) && EqualValue(Car(a), Car(b)) && EqualValue(Cdr(a), Cdr(b));
      case TAG_BIG_POSITIVE:
      case TAG_BIG_NEGATIVE:
        return tb == GetTag(a) && EqualDigits(a, b);
      case TAG_VARIABLE:
        return tb == TAG_VARIABLE && Cdr(a) == Cdr(b);
      case TAG_VECTOR: {
        if (tb != TAG_VECTOR || ElementCount(a) != ElementCount(b)) return false;
        // Elements are compared as raw 4-byte words, not structurally: 3 elements means 12 bytes
        // after the count.
        return memcmp(DataOf(a) + 4, DataOf(b) + 4, 4 * ElementCount(a)) == 0;
      }
      case TAG_SYMBOL:
        // Two different symbols are unequal without a look at their names; only a string is
        // compared by text.
        return tb == TAG_STRING && strcmp(SymbolName(a), StringText(b)) == 0;
      case TAG_STRING:
        return (tb == TAG_STRING || tb == TAG_SYMBOL) && strcmp(StringText(a), TextOf(b)) == 0;
      case TAG_POINTER:
        return tb == TAG_POINTER && NativeRef(GetNodeData(a)) == NativeRef(GetNodeData(b));
      case TAG_LIST:
        CheckNativeStack();  // first elements may nest arbitrarily deep
        // A list that ends before the other is no pair here, which makes the lists unequal.
        if (!IsPair(a) || !IsPair(b) || !EqualValue(Car(b), Car(a))) return false;
        {
          // The sides trade places at each step, so the element that chooses the rule comes from b
          // first, then from a, and so on. The rest of a is saved because a is overwritten first.
          Value restA = Cdr(a);
          a = Cdr(b);
          b = restA;
        }
        continue;
      default:
        return false;
    }
  }
}

// --- primitives ---

static Value PrimEq(Value a, Value b) { return Bool(a == b); }
static Value PrimEqv(Value a, Value b) { return Bool(EqvValue(a, b)); }
static Value PrimEqual(Value a, Value b) { return Bool(EqualValue(a, b)); }
static Value PrimNeq(Value a, Value b) { return Bool(a != b); }
static Value PrimTrue() { return T; }
static Value PrimFalse() { return NIL; }
static Value PrimBoolean(Value x) { return Bool(x == NIL || x == T); }
// NIL is both false and the empty list, so this one function serves not and null?.
static Value PrimNot(Value x) { return Bool(x == NIL); }
static Value PrimFunction(Value x) { return Bool(GetTag(x) == TAG_FUNCTION); }
static Value PrimSpecial(Value x) { return Bool(GetTag(x) == TAG_SPECIAL); }

// Wider than function?: primitives, special forms and the other callable tags count too.
static Value PrimProcedure(Value x) {
  switch (GetTag(x)) {
    case TAG_FUNCTION: case TAG_PRIMITIVE: case TAG_SPECIAL: case TAG_PREDICATE:
    case TAG_LEXICAL: case TAG_GAMMA: case TAG_CLOSED: return T;
    default: return NIL;
  }
}

// --- module ---

namespace {
class LogicalModule : public Module {
 public:
  LogicalModule() : Module("Kernel/Logical") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2("eq?", PrimEq);
    DefinePrimitive2("eqv?", PrimEqv);
    DefinePrimitive2("equal?", PrimEqual);
    DefinePrimitive2("neq?", PrimNeq);
    DefinePrimitive0("true", PrimTrue);
    DefinePrimitive0("false", PrimFalse);
    DefinePrimitive1("boolean?", PrimBoolean);
    // The cast drops the signature, so the count 1 must match PrimNot's single parameter.
    DefineUnaryOp(DefinePrimitive("not", reinterpret_cast<NativeFunction>(PrimNot), 1), UnaryOp::kNot);
    DefineUnaryOp(DefinePrimitive("null?", reinterpret_cast<NativeFunction>(PrimNot), 1), UnaryOp::kNot);
    DefinePrimitive1("function?", PrimFunction);
    DefinePrimitive1("procedure?", PrimProcedure);
    DefinePrimitive1("special?", PrimSpecial);
  }
};
LogicalModule module;
}  // namespace
// The object has internal linkage; other files reach it through this reference.
Module& KernelLogicalModule = module;
