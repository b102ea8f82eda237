// Program-unit loading (module Interfac/KLoad): the symbol-number table of binary units, built
// from a 'SYMB' resource, and the evaluation of every form of a unit held in a handle or a file.
#include "storage/kload.h"

#include <cstring>
#include <memory>

#include "kernel/byte_order.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/event_flag.h"
#include "kernel/frame.h"
#include "kernel/handle_streams.h"
#include "kernel/memory_growth.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/reader.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"
#include "storage/obj_file.h"
#include "storage/resource_access.h"

namespace {

constexpr int32_t kCountBytes = 2;  // 'SYMB': a big-endian signed 16-bit count before the names
constexpr char kKeywordMark = ':';

Value* symbolTable = nullptr;  // the NewPtr block of the table in force, or null

void DropSymbolsTable() {
  SetUnitSymbolTable(nullptr, 0);
  DisposePtr(symbolTable);
  symbolTable = nullptr;
}

// The count of names of a 'SYMB' resource, once every one of them is found to end inside it.
int32_t CheckedNameCount(const uint8_t* bytes, int32_t size) {
  int32_t count = static_cast<int16_t>(ReadBig16(bytes));
  if (count < 0) RaiseError(kErrBadArgument, MakeFixnum(count));
  const uint8_t* name = bytes + kCountBytes;
  const uint8_t* end = bytes + size;
  for (int32_t i = 0; i < count; i++) {
    const void* zero = memchr(name, 0, static_cast<size_t>(end - name));
    if (!zero) RaiseError(kErrBadArgument, MakeFixnum(count));
    name = static_cast<const uint8_t*>(zero) + 1;
  }
  return count;
}

// Loaded-File holds the unit for the life of the scope, however it is left.
class LoadedFileBinding {
 public:
  explicit LoadedFileBinding(Value unit) : saved_(GetSymbolValue(LoadedFileSymbol)) {
    SetSymbolValue(LoadedFileSymbol, unit);
  }
  ~LoadedFileBinding() { SetSymbolValue(LoadedFileSymbol, saved_); }
  LoadedFileBinding(const LoadedFileBinding&) = delete;
  LoadedFileBinding& operator=(const LoadedFileBinding&) = delete;

 private:
  Value saved_;
};

// Every form of the stream, evaluated with the event flag raised, which comes down however the
// unit ends. The caller makes the global context current.
void EvaluateUnit(ObjInputHandle& stream) {
  EventLock lock;
  while (!stream.EndOfStream()) {
    ClearStackAfterDeepCalls();
    CollectBetweenForms();
    Value datum = ReadDatum(&stream);
    if (datum == kTokenEnd || datum == kTokenNothing) continue;
    if (IsReaderToken(datum)) RaiseError(kErrEndOfInput, NIL);
    Eval(datum);
  }
}

// The whole file in a new handle, or 0 for an empty file. Kernel error 36 with -1 when it cannot
// be opened or read, 9 when there is no room for it.
Handle ReadWholeFile(Value pathname) {
  ObjFile file;
  file.FromFileSpec(FileSpec::FromValue(pathname), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  uint32_t length = file.GetLength();
  if (length == 0) return 0;
  if (length > INT32_MAX) RaiseError(kErrMemory, NIL);
  OwnedHandle data(NewHandleOrError(static_cast<int32_t>(length)));
  {
    HandleLock lock(data.Get());
    if (file.ReadData(lock.Address(), length) != length) RaiseError(kErrInputOutput, MakeFixnum(-1));
  }
  return data.Release();
}

}  // namespace

// --- native operations ---

void SetSymbolsTable(Handle symbols) {
  DropSymbolsTable();
  if (!symbols) return;
  ReloadPurgedHandle(symbols);
  int32_t size = GetHandleSize(symbols);
  if (size < kCountBytes) RaiseError(kErrBadArgument, NIL);
  HandleLock lock(symbols);
  const uint8_t* bytes = static_cast<const uint8_t*>(lock.Address());
  int32_t count = CheckedNameCount(bytes, size);
  std::unique_ptr<void, PtrDisposer> block(NewPtr((kFixedUnitSymbols + count) * static_cast<int32_t>(sizeof(Value))));
  if (!block) RaiseError(kErrMemory, MakeFixnum(count));
  Value* entries = static_cast<Value*>(block.get());
  FillFixedUnitSymbols(entries);
  const char* name = reinterpret_cast<const char*>(bytes + kCountBytes);
  for (int32_t i = 0; i < count; i++) {
    Value symbol = InternCopiedName(name, NO_VALUE);
    if (name[0] == kKeywordMark) SetEntryValue(SymbolEntryOf(symbol), symbol);
    entries[kFixedUnitSymbols + i] = symbol;
    name += strlen(name) + 1;
  }
  lock.Unlock();
  ReleaseResource(symbols);
  symbolTable = static_cast<Value*>(block.release());
  SetUnitSymbolTable(symbolTable, kFixedUnitSymbols + count);
}

void LoadFromHandle(Handle unit, Value unitName) {
  ObjInputHandle stream;
  stream.FromHandle(unit);
  if (stream.EndOfStream()) return;
  Restore<Value> self(CurrentSelf, ROOT_CLASS);
  LoadedFileBinding binding(unitName);
  EvaluateUnit(stream);
}

// --- primitives ---

static Value PrimLoad(Value pathname) {
  BroadcastBeforeCommand();
  Restore<Value> self(CurrentSelf, ROOT_CLASS);
  LoadedFileBinding binding(pathname);
  if (Handle data = ReadWholeFile(pathname)) {
    ObjInputHandle stream;
    stream.FromHandle(data);
    stream.SetDisposeHandle(true);
    EvaluateUnit(stream);
  }
  return NO_VALUE;
}

// The handle of a handle value: anything else, or a handle that is not live, is kernel error 2.
static Value PrimLoadFromHandle(Value handle, Value unitName) {
  if (GetTag(handle) != TAG_POINTER || !PointerTypeOf(handle).IsHandleKind()) RaiseError(kErrBadArgument, handle);
  Handle h = GetRawHandle(handle);
  if (!IsLiveHandle(h)) RaiseError(kErrBadArgument, handle);
  ReloadPurgedHandle(h);
  LoadFromHandle(h, unitName);
  return NO_VALUE;
}

// --- module ---

namespace {
class KLoadModule : public Module {
 public:
  KLoadModule() : Module("Interfac/KLoad") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("load", PrimLoad);
    DefinePrimitive2("load-from-handle", PrimLoadFromHandle);
  }
  void Exit() override {
    Module::Exit();
    DropSymbolsTable();
  }
};
KLoadModule module;
}  // namespace
Module& InterfacKLoadModule = module;
