// The evaluator's primitives: eval, the mapping primitives, void, mapatoms, the slot references and text.
#include "kernel/eval_primitives.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"

namespace {

// Gives language code access to the evaluator through small native functions that
// RegisterEvalPrimitives binds to names. The mapping ones share a loop: ArgumentRows turns the
// arguments into one END-ended row per turn, ApplyValue calls the function on that row, and
// ListBuilder gathers the results in call order. The row array is refilled in place, so its
// contents hold only until the next call of Next.
constexpr int kMaxRowLists = 5;  // an argument row holds five values and END

// The cursors over the list arguments of a mapping primitive.
struct ArgumentRows {
  Value cursors[kMaxRowLists];
  int count = 0;

  // A row holds at most five values: a sixth list argument is refused.
  explicit ArgumentRows(const Value* lists) {
    for (; *lists != END; lists++) {
      if (count == kMaxRowLists) RaiseError(kErrBadArgument, *lists);
      cursors[count++] = *lists;
    }
  }
  // One value of each argument; false when an argument list is exhausted or none is a list.
  bool Next(Value* row) {
    bool anyList = false;
    for (int i = 0; i < count; i++) {
      Value c = cursors[i];
      // The first exhausted list ends the walk even when others have values left: (1 2 3) beside
      // (4 5) gives the rows 1 4 and 2 5. Cursors before this one have already moved and the row
      // is half refilled, so neither is of use after false.
      if (c == NIL) return false;
      if (IsPair(c)) {
        anyList = true;
        row[i] = Car(c);
        cursors[i] = Cdr(c);
      } else {
        // An argument that is not a list keeps its cursor and is repeated: (1 2) beside 10 gives 1
        // 10, then 2 10. Such arguments alone leave anyList false, which ends the loop instead of
        // repeating the same row for ever.
        row[i] = c;
      }
    }
    row[count] = END;
    return anyList;
  }
};

// Collects results in order, keeping the head on the native stack for the collector.
struct ListBuilder {
  Value head = NIL, tail = NIL;
  void Add(Value v) {
    Value pair = Cons(v, NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
};

}  // namespace

static Value PrimEval(Value form) { return Eval(form); }

static Value PrimForEach(Value function, Value* lists) {
  ArgumentRows rows(lists);
  Value row[kMaxRowLists + 1];
  while (rows.Next(row)) ApplyValue(function, row, NIL);
  return NO_VALUE;
}

static Value PrimMap(Value function, Value* lists) {
  ArgumentRows rows(lists);
  Value row[kMaxRowLists + 1];
  ListBuilder result;
  while (rows.Next(row)) result.Add(ApplyValue(function, row, NIL));
  return result.head;
}

static Value PrimMapIf(Value test, Value function, Value* lists) {
  ListBuilder result;
  // A single list is walked directly, without filling rows. lists[0] is tested against END first
  // because nothing past END may be read. An empty list also comes this way and gives NIL.
  if (lists[0] != END && lists[1] == END && (IsPair(lists[0]) || lists[0] == NIL)) {
    for (Value l = lists[0]; l != NIL; l = Cdr(l))
      if (CallFunction(test, Car(l), END) != NIL) result.Add(CallFunction(function, Car(l), END));
    return result.head;
  }
  ArgumentRows rows(lists);
  Value row[kMaxRowLists + 1];
  while (rows.Next(row))
    if (IsTrue(ApplyValue(test, row, NIL))) result.Add(ApplyValue(function, row, NIL));
  return result.head;
}

static Value PrimVoid() { return NO_VALUE; }

static Value PrimMapatoms(Value function) {
  Value result = NIL;
  for (int32_t i = 0; i < SymbolTableSize; i++) {
    Value symbol = SymbolAt(i);
    if (SymbolEntryOf(symbol)->name == 0) continue;
    // Pushing on the front gives the accepted symbols in reverse table order: those at 3 and 7
    // come out as 7, then 3.
    if (CallFunction(function, symbol, END) != NIL) result = Cons(symbol, result);
  }
  return result;
}

static Value PrimGetReference(Value name) { return GetSlotReference(name); }
static Value PrimSetReference(Value name, Value value) { return SetSelfSlot(name, value); }

static Value PrimResetLink(Value name) {
  SetSelfSlot(name, GetSlotReference(name));
  return NO_VALUE;
}

static Value PrimIsLinked(Value name) { return Bool(IsLinkedSlot(name)); }

static Value PrimText(Value v) {
  switch (GetTag(v)) {
    case TAG_LIST:
      return v;
    case TAG_VARIABLE: {
      uint32_t word = NodeFirst(v);
      // Bits 16 to 23 are read as unsigned and the low 16 bits as signed: the word 0x0002FFFE
      // gives the pair (2 . -2).
      Value address = Cons(MakeFixnum((word >> 16) & 0xFF), MakeFixnum(static_cast<int16_t>(word & 0xFFFF)));
      return Cons(address, Cdr(v));
    }
    case TAG_SYNTAX: case TAG_INSTANCE: case TAG_FUNCTION: case TAG_PRIMITIVE: case TAG_SPECIAL:
    case TAG_PREDICATE: case TAG_CLASS: case TAG_LEXICAL: case TAG_GAMMA: case TAG_CLOSED:
      if (v == ROOT_CLASS) return v;
      return Cons(NodeFirst(v), GetNodeData(v));
    default:
      return v;
  }
}

void RegisterEvalPrimitives(Module& module) {
  // The digit in each name counts the fixed arguments; a Rest form passes the remaining ones as
  // the END-ended array that ArgumentRows reads.
  module.DefinePrimitive1("eval", PrimEval);
  module.DefinePrimitive1Rest("for-each", PrimForEach);
  module.DefinePrimitive1Rest("map", PrimMap);
  module.DefinePrimitive2Rest("map-if", PrimMapIf);
  module.DefinePrimitive0("void", PrimVoid);
  module.DefinePrimitive1("mapatoms", PrimMapatoms);
  module.DefinePrimitive1("get-reference", PrimGetReference);
  module.DefinePrimitive2("set-reference!", PrimSetReference);
  module.DefinePrimitive1("reset-link", PrimResetLink);
  module.DefinePrimitive1("linked?", PrimIsLinked);
  module.DefinePrimitive1("text", PrimText);
}
