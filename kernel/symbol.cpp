// The symbol table: an open-addressing table of fixed size in the kernel block, and keywords.
#include "kernel/symbol.h"

#include <cstring>
#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/native_table.h"
#include "kernel/send.h"

constexpr size_t kKeywordBufferSize = 256;  // ':' + at most 254 characters + the ending zero

const char* SymbolName(Value symbol) { return StringText(SymbolEntryOf(symbol)->name); }

uint32_t HashName(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) h = h * 2 + *p;
  return h % static_cast<uint32_t>(SymbolTableSize);
}

static SymbolEntry* EntryAt(int32_t index) {
  return reinterpret_cast<SymbolEntry*>(SymbolTableBase) + index;
}

// The index of the entry holding text, or of the free entry where it belongs; -1 when the table
// is full and the name is absent, so the probe always ends.
static int32_t Probe(const char* text) {
  int32_t i = static_cast<int32_t>(HashName(text));
  for (int32_t tries = 0; tries < SymbolTableSize; tries++) {
    SymbolEntry* e = EntryAt(i);
    if (e->name == 0 || strcmp(StringText(e->name), text) == 0) return i;
    if (++i == SymbolTableSize) i = 0;
  }
  return -1;
}

// The text is kept in writable memory of its own, never freed: string-set! may change a name.
Value NewStaticString(const char* text) {
  return NewNode(TAG_STRING, NODE_STRING | kPermanentBit, NewNativeRef(_strdup(text)));
}

Value InternName(const char* text, Value value, bool isStatic) {
  int32_t i = Probe(text);
  if (i < 0) RaiseError(kErrMemory, NIL);
  SymbolEntry* e = EntryAt(i);
  if (e->name != 0) {
    if (e->value == NO_VALUE) SetEntryValue(e, value);
    return SymbolAt(i);
  }
  Value name = isStatic ? NewStaticString(text) : NewString(text);
  NodeOf(name)->first |= kPermanentBit;
  e = EntryAt(i);
  e->name = name;
  SetEntryValue(e, value);
  FreeSymbolCount--;
  return SymbolAt(i);
}

Value InternSymbol(const char* staticText) { return InternName(staticText, NO_VALUE, true); }

Value InternSymbolValue(const char* staticText, Value value) {
  return InternName(staticText, value, true);
}

// The text is copied to TempString first, so that the copy becomes the name in place. It is saved
// outside the heap before room is made: the text may lie in the heap, which making room can move.
Value InternCopiedName(const char* text, Value value) {
  int32_t i = Probe(text);
  if (i >= 0 && EntryAt(i)->name != 0) return InternName(text, value, false);
  std::string saved = text;
  ReserveTempBuffer(static_cast<uint32_t>(saved.size()));
  memcpy(TempString, saved.c_str(), saved.size() + 1);
  return InternName(reinterpret_cast<const char*>(TempString), value, false);
}

Value MakeKeyword(const char* name) {
  char buffer[kKeywordBufferSize];
  buffer[0] = ':';
  size_t length = strlen(name);
  if (length > kKeywordBufferSize - 2) RaiseError(kErrBadArgument, NIL);
  memcpy(buffer + 1, name, length);
  buffer[length + 1] = 0;
  Value keyword = InternCopiedName(buffer, NO_VALUE);
  SetEntryValue(SymbolEntryOf(keyword), keyword);
  return keyword;
}

Value InternKeyword(const char* staticText) { return MakeKeyword(staticText + 1); }

Value SymbolToKeyword(Value symbol) {
  SymbolEntry* e = SymbolEntryOf(symbol);
  if (e->keywordLink >= 0) return SymbolAt(e->keywordLink);
  char name[kKeywordBufferSize];
  strncpy(name, SymbolName(symbol), sizeof name - 1);
  name[sizeof name - 1] = 0;
  Value keyword = MakeKeyword(name);
  // The link is 16 bits: symbols of larger tables recompute their keyword instead of caching it.
  if (SymbolIndex(keyword) <= INT16_MAX)
    SymbolEntryOf(symbol)->keywordLink = static_cast<int16_t>(SymbolIndex(keyword));
  return keyword;
}

Value FindSymbol(const char* text) {
  int32_t i = Probe(text);
  if (i < 0 || EntryAt(i)->name == 0) return NIL;
  return SymbolAt(i);
}

bool IsKeyword(Value v) { return GetTag(v) == TAG_SYMBOL && SymbolName(v)[0] == ':'; }

// --- primitives ---

// A symbol, or the symbol a variable reference names; error 2 for anything else.
static Value SymbolOf(Value v) {
  if (GetTag(v) == TAG_VARIABLE) return Cdr(v);
  if (GetTag(v) != TAG_SYMBOL) RaiseError(kErrBadArgument, v);
  return v;
}

static Value PrimSymbolValue(Value symbol) { return GetBoundValue(SymbolOf(symbol)); }

static Value PrimSet(Value symbol, Value value) {
  SetSymbolValue(SymbolOf(symbol), value);
  return value;
}

static bool IsBound(Value v) {
  if (GetTag(v) == TAG_VARIABLE) return *GetFrameSlot(v, CurrentFrame) != NO_VALUE;
  if (GetTag(v) != TAG_SYMBOL) RaiseError(kErrBadArgument, v);
  return IsSymbolBound(v);
}

static Value PrimBound(Value v) { return Bool(IsBound(v)); }
static Value PrimUnbound(Value v) { return Bool(!IsBound(v)); }

static Value PrimFindSymbol(Value v) {
  std::string name = StringText(string(v));
  return FindSymbol(name.c_str());
}

static Value PrimSymbolToKeyword(Value v) { return SymbolToKeyword(SymbolOf(v)); }

static Value PrimKeywordToSymbol(Value keyword) {
  SymbolEntry* e = SymbolEntryOf(SymbolOf(keyword));
  if (e->keywordLink >= 0) return SymbolAt(e->keywordLink);
  std::string name = SymbolName(keyword);
  Value symbol = InternCopiedName(name.empty() ? "" : name.c_str() + 1, NO_VALUE);
  if (SymbolIndex(symbol) <= INT16_MAX) SymbolEntryOf(keyword)->keywordLink = static_cast<int16_t>(SymbolIndex(symbol));
  return symbol;
}

static Value PrimIsSymbol(Value v) { return Bool(GetTag(v) == TAG_SYMBOL); }
static Value PrimIsKeyword(Value v) { return Bool(IsKeyword(v)); }

// --- module ---

namespace {
class SymbolModule : public Module {
 public:
  SymbolModule() : Module("Kernel/Symbol") {}
  void Init() override {
    Module::Init();
    InternSymbol("select");
    InternSymbolValue("Loaded-File", NIL);
    DefinePrimitive1("symbol->value", PrimSymbolValue);
    DefinePrimitive2("set", PrimSet);
    DefinePrimitive1("bound?", PrimBound);
    DefinePrimitive1("unbound?", PrimUnbound);
    DefinePrimitive1("find-symbol", PrimFindSymbol);
    DefinePrimitive1("symbol->keyword", PrimSymbolToKeyword);
    DefinePrimitive1("keyword->symbol", PrimKeywordToSymbol);
    DefinePrimitive1("symbol?", PrimIsSymbol);
    DefinePrimitive1("keyword?", PrimIsKeyword);
  }
};
SymbolModule module;
}  // namespace
Module& KernelSymbolModule = module;
