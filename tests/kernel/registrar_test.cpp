// Primitive registration: every arity code and form binds its name to a primitive of the right shape.
#include <gtest/gtest.h>

#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/symbol.h"
#include "storage/settings.h"

namespace {

// Defines native functions taking zero to nine arguments, functions with a rest list and a special
// form through a Module, then looks each name up and checks the node bound to it. The stubs are
// never called, so only their signatures and addresses matter, and they all return NIL. The
// fixture sets memory up before each test and disposes of it afterwards. One test walks a table of
// expected tags, arity codes and functions; the other defines the same name twice.
Value Zero() { return NIL; }
Value One(Value) { return NIL; }
Value Two(Value, Value) { return NIL; }
Value Three(Value, Value, Value) { return NIL; }
Value Four(Value, Value, Value, Value) { return NIL; }
Value Five(Value, Value, Value, Value, Value) { return NIL; }
Value Six(Value, Value, Value, Value, Value, Value) { return NIL; }
Value Seven(Value, Value, Value, Value, Value, Value, Value) { return NIL; }
Value Eight(Value, Value, Value, Value, Value, Value, Value, Value) { return NIL; }
Value Nine(Value, Value, Value, Value, Value, Value, Value, Value, Value) { return NIL; }
Value Rest(Value*) { return NIL; }
Value OneRest(Value, Value*) { return NIL; }
Value TwoRest(Value, Value, Value*) { return NIL; }
Value Special(Value) { return NIL; }

class RegistrarTest : public ::testing::Test {
 protected:
  // The module member is already constructed when this runs, so the tests define primitives
  // through it only in their bodies, after InitMemory.
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
  Module module{"Test/Registrar"};
};

struct Expected {
  const char* name;
  Value tag;
  uint32_t arity;
  NativeFunction function;
};

TEST_F(RegistrarTest, EveryArityCodeAndForm) {
  module.DefinePrimitive0("p0", Zero);
  module.DefinePrimitive1("p1", One);
  module.DefinePrimitive2("p2", Two);
  module.DefinePrimitive3("p3", Three);
  module.DefinePrimitive4("p4", Four);
  module.DefinePrimitive5("p5", Five);
  module.DefinePrimitive6("p6", Six);
  module.DefinePrimitive7("p7", Seven);
  module.DefinePrimitive8("p8", Eight);
  module.DefinePrimitive9("p9", Nine);
  module.DefinePrimitiveRest("r0", Rest);
  module.DefinePrimitive1Rest("r1", OneRest);
  module.DefinePrimitive2Rest("r2", TwoRest);
  module.DefineSpecialForm("sf", Special);
  // A rest primitive's code is 0x800000 plus its number of fixed arguments: TwoRest takes two
  // values before the pointer, giving 0x800002. The special form has code 0 although Special takes
  // one argument, so sf differs from p0 in its tag and function, not in its arity.
  const Expected cases[] = {
      {"p0", TAG_PRIMITIVE, 0, reinterpret_cast<NativeFunction>(Zero)},
      {"p1", TAG_PRIMITIVE, 1, reinterpret_cast<NativeFunction>(One)},
      {"p2", TAG_PRIMITIVE, 2, reinterpret_cast<NativeFunction>(Two)},
      {"p3", TAG_PRIMITIVE, 3, reinterpret_cast<NativeFunction>(Three)},
      {"p4", TAG_PRIMITIVE, 4, reinterpret_cast<NativeFunction>(Four)},
      {"p5", TAG_PRIMITIVE, 5, reinterpret_cast<NativeFunction>(Five)},
      {"p6", TAG_PRIMITIVE, 6, reinterpret_cast<NativeFunction>(Six)},
      {"p7", TAG_PRIMITIVE, 7, reinterpret_cast<NativeFunction>(Seven)},
      {"p8", TAG_PRIMITIVE, 8, reinterpret_cast<NativeFunction>(Eight)},
      {"p9", TAG_PRIMITIVE, 9, reinterpret_cast<NativeFunction>(Nine)},
      {"r0", TAG_PRIMITIVE, 0x800000, reinterpret_cast<NativeFunction>(Rest)},
      {"r1", TAG_PRIMITIVE, 0x800001, reinterpret_cast<NativeFunction>(OneRest)},
      {"r2", TAG_PRIMITIVE, 0x800002, reinterpret_cast<NativeFunction>(TwoRest)},
      {"sf", TAG_SPECIAL, 0, reinterpret_cast<NativeFunction>(Special)},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    Value v = SymbolEntryOf(FindSymbol(e.name))->value;
    EXPECT_EQ(GetTag(v), e.tag);
    EXPECT_EQ(NodeOf(v)->first, 0x58000000u | e.arity);  // permanent primitive node
    EXPECT_EQ(PrimitiveArity(v), e.arity);
    EXPECT_EQ(PrimitiveFunction(v), e.function);
  }
}

TEST_F(RegistrarTest, AnEarlierBindingWins) {
  module.DefinePrimitive1("twice", One);
  Value first = SymbolEntryOf(FindSymbol("twice"))->value;
  // The second definition differs in arity and function, so a replaced binding would show as
  // another value, and a node rewritten in place would show as arity 2.
  module.DefinePrimitive2("twice", Two);
  EXPECT_EQ(SymbolEntryOf(FindSymbol("twice"))->value, first);
  EXPECT_EQ(PrimitiveArity(first), 1u);
}

}  // namespace
