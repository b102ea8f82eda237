// Primitive registration: native functions become primitive or special-form values bound to symbols.
#include <vector>

#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/symbol.h"

// Node words hold an index into this table rather than a function address.
static std::vector<NativeFunction>& FunctionTable() {
  // Built on the first call, so it is ready whatever the order in which static objects are
  // initialised. Entry 0 is a null function, which makes 1 the first index handed out.
  static std::vector<NativeFunction> table(1, nullptr);
  return table;
}

// A view of the table's storage, not a copy. Its count includes the null entry 0.
NativeFunctionList NativeFunctions = {nullptr, 0};

static uint32_t FunctionIndex(NativeFunction f) {
  std::vector<NativeFunction>& table = FunctionTable();
  table.push_back(f);
  // push_back may move the storage, so pointer and count are published again after every addition;
  // an older pointer could dangle. Registering the same function twice gives it two entries.
  NativeFunctions = NativeFunctionList{table.data(), static_cast<uint32_t>(table.size())};
  return static_cast<uint32_t>(table.size() - 1);
}

// The first word joins the permanent bit, the node type and the arity by OR, so the arity must
// stay within bits that the other two leave free. The second word is the table index.
static Value NewPrimitive(Value tag, NativeFunction f, uint32_t arity) {
  return NewNode(tag, kPermanentBit | NODE_PRIMITIVE | arity, FunctionIndex(f));
}

Value Module::DefinePrimitive(const char* name, NativeFunction f, uint32_t arity) {
  Value primitive = NewPrimitive(TAG_PRIMITIVE, f, arity);
  InternSymbolValue(name, primitive);
  return primitive;
}

// The primitive becomes a method of cls under the selector. Unlike DefinePrimitive, this gives the
// symbol itself no value.
Value Module::DefineClassPrimitive(Value cls, const char* name, NativeFunction f, uint32_t arity) {
  Value selector = InternSymbol(name);
  Value primitive = NewPrimitive(TAG_PRIMITIVE, f, arity);
  DeclareSelector(cls, selector, true);
  DefineMethod(cls, selector, primitive);
  return primitive;
}

void Module::DefineSpecialForm(const char* name, SpecialFn f) {
  // The cast only lets the function share the table; it must be cast back to SpecialFn before it
  // is called. TAG_SPECIAL, not the arity 0, tells it from a primitive without arguments.
  InternSymbolValue(name, NewPrimitive(TAG_SPECIAL, reinterpret_cast<NativeFunction>(f), 0));
}

// The typed parameter ties each function's signature to its arity: with n = 2, DefinePrimitive2
// accepts a Prim2 and records 2. After the cast the compiler can no longer check this.
#define KAVREL_FIXED_REGISTRAR(n)                                          \
  void Module::DefinePrimitive##n(const char* name, Prim##n f) {           \
    DefinePrimitive(name, reinterpret_cast<NativeFunction>(f), n);         \
  }
KAVREL_FIXED_REGISTRAR(0)
KAVREL_FIXED_REGISTRAR(1)
KAVREL_FIXED_REGISTRAR(2)
KAVREL_FIXED_REGISTRAR(3)
KAVREL_FIXED_REGISTRAR(4)
KAVREL_FIXED_REGISTRAR(5)
KAVREL_FIXED_REGISTRAR(6)
KAVREL_FIXED_REGISTRAR(7)
KAVREL_FIXED_REGISTRAR(8)
KAVREL_FIXED_REGISTRAR(9)
#undef KAVREL_FIXED_REGISTRAR

#define KAVREL_CLASS_REGISTRAR(n)                                                   \
  void Module::DefineClassPrimitive##n(Value cls, const char* name, Prim##n f) {    \
    DefineClassPrimitive(cls, name, reinterpret_cast<NativeFunction>(f), n);        \
  }
KAVREL_CLASS_REGISTRAR(0)
KAVREL_CLASS_REGISTRAR(1)
KAVREL_CLASS_REGISTRAR(2)
KAVREL_CLASS_REGISTRAR(3)
KAVREL_CLASS_REGISTRAR(4)
KAVREL_CLASS_REGISTRAR(5)
KAVREL_CLASS_REGISTRAR(6)
KAVREL_CLASS_REGISTRAR(7)
KAVREL_CLASS_REGISTRAR(8)
#undef KAVREL_CLASS_REGISTRAR

void Module::DefinePrimitiveRest(const char* name, PrimRest f) {
  // kArityRest alone means no fixed parameter comes before the rest.
  DefinePrimitive(name, reinterpret_cast<NativeFunction>(f), kArityRest);
}

void Module::DefinePrimitive1Rest(const char* name, Prim1Rest f) {
  // The low bits hold the number of fixed parameters ahead of the rest, here one.
  DefinePrimitive(name, reinterpret_cast<NativeFunction>(f), kArityRest | 1);
}

void Module::DefinePrimitive2Rest(const char* name, Prim2Rest f) {
  DefinePrimitive(name, reinterpret_cast<NativeFunction>(f), kArityRest | 2);
}

void Module::DefineClassPrimitiveRest(Value cls, const char* name, PrimRest f) {
  DefineClassPrimitive(cls, name, reinterpret_cast<NativeFunction>(f), kArityRest);
}

void Module::DefineClassPrimitive1Rest(Value cls, const char* name, Prim1Rest f) {
  // The same encoding as in DefinePrimitive1Rest, but bound as a method of cls.
  DefineClassPrimitive(cls, name, reinterpret_cast<NativeFunction>(f), kArityRest | 1);
}

void Module::DefineClassPrimitive2Rest(Value cls, const char* name, Prim2Rest f) {
  DefineClassPrimitive(cls, name, reinterpret_cast<NativeFunction>(f), kArityRest | 2);
}
