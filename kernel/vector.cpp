// Vectors: fixed-size runs of values in a block of the IndirectHeap, their primitives and their printer.
#include "kernel/vector.h"

#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/printer.h"
#include "kernel/type_printer.h"

// Builds vectors in IndirectHeap blocks and gives the language its vector primitives. NewVector
// makes the blocks, and the other constructors then write the elements through VectorSet or a
// plain copy. Element access checks neither type nor index, so primitives that read or write a
// vector pass it through VectorArgument or IndexArgument first. A raw element address holds only
// until the next allocation, which may move the block.
constexpr uint32_t kMaxVectorCount = (INT32_MAX - kVectorCountBytes) / 4;  // the count and the block size fit 31 bits

// --- native operations ---

Value NewVector(uint32_t count, Value fill) {
  // Tested before the multiplication, which would wrap: a count of 1073741824 makes 4 * count zero
  // in 32 bits and the size only 4. The largest count let through, 536870910, gives a size of
  // 2147483644.
  if (count > kMaxVectorCount) OutOfMemory();
  uint32_t size = kVectorCountBytes + 4 * count;
  ReserveIndirect(size);
  int32_t n = static_cast<int32_t>(count);
  // The contents of the block, count first and then the elements, are put together in TempString,
  // from which NewIndirect makes the block.
  memcpy(TempString, &n, kVectorCountBytes);
  for (uint32_t i = 0; i < count; i++) memcpy(TempString + kVectorCountBytes + 4 * i, &fill, 4);
  return NewIndirect(size, TAG_VECTOR, NODE_VECTOR);
}

Value ListToVector(Value list) {
  Value vector = NewVector(static_cast<uint32_t>(ListLength(list)), NIL);
  for (int32_t i = 0; IsPair(list); list = Cdr(list), i++) VectorSet(vector, i, Car(list));
  return vector;
}


static Value VectorArgument(Value v) {
  if (!IsVector(v)) RaiseError(kErrBadArgument, v);
  return v;
}

// The full index: kernel error 2 with the index for a negative or non-integer one and for one not
// below the count.
static int32_t IndexArgument(Value vector, Value index) {
  uint32_t i = IsFixnum(index) && GetFixnum(index) >= 0 ? static_cast<uint32_t>(GetFixnum(index)) : ValueToULong(index);
  // With a count of 3, index 2 passes and 3 raises the error. The vector's type is checked here
  // too, so callers need no VectorArgument of their own.
  if (i >= static_cast<uint32_t>(VectorLength(VectorArgument(vector)))) RaiseError(kErrBadArgument, index);
  return static_cast<int32_t>(i);
}

// --- primitives ---

static Value PrimVector(Value* rest) {
  // The arguments are ended by END, with no count given, so they are counted first to size the
  // block.
  uint32_t count = 0;
  while (rest[count] != END) count++;
  Value vector = NewVector(count, NIL);
  for (uint32_t i = 0; i < count; i++) VectorSet(vector, static_cast<int32_t>(i), rest[i]);
  return vector;
}

static Value PrimMakeVector(Value n, Value fill) { return NewVector(ValueToULong(n), fill); }
static Value PrimIsVector(Value x) { return Bool(IsVector(x)); }
static Value PrimVectorRef(Value vector, Value index) { return VectorRef(vector, IndexArgument(vector, index)); }
static Value PrimListToVector(Value list) { return ListToVector(list); }

// Built from the last element back; the block is read again after every pair, which may move it.
static Value PrimVectorToList(Value vector) {
  Value list = NIL;
  for (int32_t i = VectorLength(VectorArgument(vector)); i > 0; i--) list = Cons(VectorRef(vector, i - 1), list);
  return list;
}

static Value PrimVectorSet(Value vector, Value index, Value value) {
  VectorSet(vector, IndexArgument(vector, index), value);
  return value;
}

static Value PrimVectorFill(Value vector, Value value) {
  int32_t n = VectorLength(VectorArgument(vector));
  for (int32_t i = 0; i < n; i++) VectorSet(vector, i, value);
  return NO_VALUE;
}

static Value PrimVectorLength(Value vector) { return LongToValue(VectorLength(VectorArgument(vector))); }

static Value PrimCopyVector(Value vector) {
  int32_t n = VectorLength(VectorArgument(vector));
  Value copy = NewVector(static_cast<uint32_t>(n), NIL);
  // Both addresses are taken after NewVector, since the allocation may move the source block. Only
  // the 4-byte values are copied, so both vectors refer to the same element objects.
  memcpy(DataOf(copy) + kVectorCountBytes, DataOf(vector) + kVectorCountBytes, 4 * static_cast<size_t>(n));
  return copy;
}

// --- module ---

namespace {

// #( elements )
class VectorPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString("#(");
    int32_t n = VectorLength(v);
    for (int32_t i = 0; i < n; i++) {
      if (i > 0) PrintCString(" ");
      // An element that is itself a vector comes back here through PrintValue. Each element is
      // fetched by index, so no address into the block is held meanwhile.
      PrintValue(VectorRef(v, i));
    }
    PrintCString(")");
  }
};

class VectorModule : public Module {
 public:
  VectorModule() : Module("Kernel/Vector") {}
  void Init() override {
    Module::Init();
    SetTypePrinter(TAG_VECTOR, &printer_);
    DefinePrimitiveRest("vector", PrimVector);
    DefinePrimitive2("make-vector", PrimMakeVector);
    DefinePrimitive1("vector?", PrimIsVector);
    DefineBinaryOp(DefinePrimitive("vector-ref", reinterpret_cast<NativeFunction>(PrimVectorRef), 2), BinaryOp::kVectorRef);
    DefinePrimitive1("list->vector", PrimListToVector);
    DefinePrimitive1("vector->list", PrimVectorToList);
    DefinePrimitive3("vector-set!", PrimVectorSet);
    DefinePrimitive2("vector-fill!", PrimVectorFill);
    DefinePrimitive1("vector-length", PrimVectorLength);
    DefinePrimitive1("copy-vector", PrimCopyVector);
  }

 private:
  // SetTypePrinter is handed the address of this member, so the printer lives as long as the
  // module.
  VectorPrinter printer_;
};
VectorModule module;
}  // namespace
Module& KernelVectorModule = module;
