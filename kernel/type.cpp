// Type names of values: type-of and type?.
#include "kernel/type.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/symbol.h"

namespace {

// One row pairs a tag with its type name; symbol stays NIL until Init interns the name, so TypeOf
// gives usable names only after that.
struct TypeName {
  Value tag;
  const char* name;
  Value symbol;
};

// Both big-integer tags share one name and so intern to one symbol, which hides the sign from
// type-of. TAG_CLASS and TAG_INSTANCE have no row.
TypeName typeNames[] = {
    {TAG_ADDRESS, "address", NIL},     {TAG_INTEGER, "integer", NIL},   {TAG_REAL, "real", NIL},
    {TAG_VARIABLE, "variable", NIL},   {TAG_NO_VALUE, "no-value", NIL}, {TAG_VECTOR, "vector", NIL},
    {TAG_STRING, "string", NIL},       {TAG_SYMBOL, "symbol", NIL},     {TAG_SYNTAX, "syntax", NIL},
    {TAG_FUNCTION, "function", NIL},   {TAG_PRIMITIVE, "primitive", NIL}, {TAG_SPECIAL, "special", NIL},
    {TAG_PREDICATE, "predicate", NIL}, {TAG_HASH_TABLE, "hash-table", NIL}, {TAG_LEXICAL, "lexical", NIL},
    {TAG_GAMMA, "gamma", NIL},         {TAG_RATIONAL, "rational", NIL}, {TAG_POINTER, "pointer", NIL},
    {TAG_CLOSED, "closed", NIL},       {TAG_BIG_POSITIVE, "big-integer", NIL},
    {TAG_BIG_NEGATIVE, "big-integer", NIL}, {TAG_LIST, "list", NIL},
};
Value keywordSymbol, objectSymbol, classSymbol, instanceSymbol;

}  // namespace

Value TypeOf(Value v) {
  Value tag = GetTag(v);
  // Keyword words carry their identity in the tag itself: KW_IF has tag 0x21000000, within the
  // keyword ranges, and gives keyword.
  if (IsKeywordWordTag(tag)) return keywordSymbol;
  // The root class stands for itself, so the result here is a class value and not a symbol.
  if (v == ROOT_CLASS) return v;
  if (IsObjectValue(v)) return GetClassName(v);
  // Compares whole tags, so NIL, whose tag is TAG_LIST, gives list.
  for (const TypeName& t : typeNames)
    if (t.tag == tag) return t.symbol;
  RaiseError(kErrBadArgument, v);
}

bool IsOfType(Value v, Value type) {
  // Must come first: t matches every value, even one whose tag would make TypeOf raise an error.
  if (type == T) return true;
  if (type == objectSymbol) return IsObjectValue(v);
  if (type == classSymbol) return GetTag(v) == TAG_CLASS;
  if (type == instanceSymbol) return GetTag(v) == TAG_INSTANCE;
  if (IsObjectValue(v)) return ObjectIsA(v, type);
  // A value without a type name raises TypeOf's error here instead of giving false.
  return TypeOf(v) == type;
}

// --- primitives ---

static Value PrimTypeOf(Value v) { return TypeOf(v); }
static Value PrimIsType(Value v, Value type) { return Bool(IsOfType(v, type)); }

// --- module ---

namespace {
class TypeModule : public Module {
 public:
  TypeModule() : Module("Kernel/Type") {}
  void Init() override {
    Module::Init();
    // The reference matters, as the symbols are stored into the table itself.
    for (TypeName& t : typeNames) t.symbol = InternSymbol(t.name);
    keywordSymbol = InternSymbol("keyword");
    objectSymbol = InternSymbol("object");
    classSymbol = InternSymbol("class");
    instanceSymbol = InternSymbol("instance");
    DefinePrimitive1("type-of", PrimTypeOf);
    DefinePrimitive2("type?", PrimIsType);
  }
};
TypeModule module;
}  // namespace
Module& KernelTypeModule = module;
