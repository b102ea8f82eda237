// Arrays: blocks of values with several dimensions, their primitives and their printer.
#include "kernel/karray.h"

#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/printer.h"
#include "kernel/type_printer.h"

constexpr uint32_t kArrayCountBytes = 4;
constexpr uint32_t kArrayRankBytes = 2;
constexpr uint32_t kArrayDimensionBytes = 2;
constexpr uint32_t kMaxArrayDimension = 0xFFFF;  // the largest size a 16-bit dimension holds
constexpr uint32_t kHeaderBytes = kArrayCountBytes + kArrayRankBytes;
constexpr int32_t kMaxRank = INT16_MAX;  // the rank is an int16 of the block
// The count and the block size fit 31 bits, whatever the rank.
constexpr uint64_t kMaxArrayCount = (INT32_MAX - kHeaderBytes - kArrayDimensionBytes * kMaxRank) / 4;

// --- native operations ---

bool IsArray(Value v) { return GetTag(v) == TAG_ARRAY; }

int32_t ArrayCount(Value array) {
  int32_t n;
  memcpy(&n, DataOf(array), kArrayCountBytes);
  return n;
}

int32_t ArrayRank(Value array) {
  int16_t d;
  memcpy(&d, DataOf(array) + kArrayCountBytes, kArrayRankBytes);
  return d;
}

uint32_t ArrayDimension(Value array, int32_t k) {
  uint16_t size;
  memcpy(&size, DataOf(array) + kHeaderBytes + kArrayDimensionBytes * k, kArrayDimensionBytes);
  return size;
}

// Blocks are only 2-aligned: elements are read and written with memcpy.
static uint8_t* ElementAddress(Value array, int32_t position) {
  return DataOf(array) + kHeaderBytes + kArrayDimensionBytes * ArrayRank(array) + 4 * position;
}

Value ArrayElement(Value array, int32_t position) {
  Value v;
  memcpy(&v, ElementAddress(array, position), 4);
  return v;
}

void SetArrayElement(Value array, int32_t position, Value value) {
  memcpy(ElementAddress(array, position), &value, 4);
}

static Value ArrayArgument(Value v) {
  if (!IsArray(v)) RaiseError(kErrBadArgument, v);
  return v;
}

// i0 + D0·i1 + D0·D1·i2 + ...: the first index always counts, later ones while they have a
// dimension, missing ones count as 0. A position at or past the count is kernel error 2 with the
// index that took it there (with the array when no index did).
static int32_t Position(Value array, const Value* indices) {
  ArrayArgument(array);
  uint64_t count = static_cast<uint32_t>(ArrayCount(array));
  int32_t rank = ArrayRank(array);
  uint64_t position = 0, multiplier = 1;
  for (int32_t k = 0; indices[k] != END && (k == 0 || k < rank); k++) {
    if (k > 0) multiplier *= ArrayDimension(array, k - 1);
    position += ValueToULong(indices[k]) * multiplier;
    if (position >= count) RaiseError(kErrBadArgument, indices[k]);
  }
  if (position >= count) RaiseError(kErrBadArgument, array);
  return static_cast<int32_t>(position);
}

// --- primitives ---

// Every size is an integer from 0 to 65535; the elements start as 0.
static Value PrimMakeArray(Value* sizes) {
  int32_t rank = 0;
  uint64_t count = 1;
  bool empty = false, tooLarge = false;
  for (; sizes[rank] != END; rank++) {
    if (rank == kMaxRank) RaiseError(kErrBadArgument, sizes[rank]);
    uint32_t size = ValueToULong(sizes[rank]);
    if (size > kMaxArrayDimension) RaiseError(kErrBadArgument, sizes[rank]);
    if (size == 0) empty = true;
    if (!tooLarge) count *= size;
    if (count > kMaxArrayCount) tooLarge = true;
  }
  if (empty) count = 0; else if (tooLarge) OutOfMemory();
  uint32_t dimensionBytes = kArrayDimensionBytes * static_cast<uint32_t>(rank);
  uint32_t size = kHeaderBytes + dimensionBytes + 4 * static_cast<uint32_t>(count);
  ReserveIndirect(size);
  int32_t n = static_cast<int32_t>(count);
  int16_t d = static_cast<int16_t>(rank);
  memcpy(TempString, &n, kArrayCountBytes);
  memcpy(TempString + kArrayCountBytes, &d, kArrayRankBytes);
  for (int32_t k = 0; k < rank; k++) {
    uint16_t dimension = static_cast<uint16_t>(GetFixnum(sizes[k]));
    memcpy(TempString + kHeaderBytes + kArrayDimensionBytes * k, &dimension, kArrayDimensionBytes);
  }
  Value zero = MakeFixnum(0);
  for (int32_t i = 0; i < n; i++) memcpy(TempString + kHeaderBytes + dimensionBytes + 4 * i, &zero, 4);
  return NewIndirect(size, TAG_ARRAY, NODE_ARRAY);
}

static Value PrimIsArray(Value x) { return Bool(IsArray(x)); }
static Value PrimArrayRef(Value array, Value* indices) { return ArrayElement(array, Position(array, indices)); }

static Value PrimArraySet(Value array, Value value, Value* indices) {
  SetArrayElement(array, Position(array, indices), value);
  return value;
}

// The target must hold at least the elements of the source: kernel error 2 with it otherwise.
static Value PrimCopyArray(Value from, Value to) {
  int32_t n = ArrayCount(ArrayArgument(from));
  if (ArrayCount(ArrayArgument(to)) < n) RaiseError(kErrBadArgument, to);
  memmove(ElementAddress(to, 0), ElementAddress(from, 0), 4 * static_cast<size_t>(n));
  return NO_VALUE;
}

// --- module ---

namespace {

// ## and the nested form of the highest level: at level k, "(" the D(k-1) forms of level k - 1
// ")", the elements at level 1, in storage order.
class ArrayPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString("##");
    int32_t rank = ArrayRank(v);
    if (rank == 0) {
      PrintCString("()");
      return;
    }
    int32_t position = 0;
    PrintLevel(v, rank, &position);
  }

 private:
  // The block is read afresh for every element: printing an element may move it.
  void PrintLevel(Value v, int32_t level, int32_t* position) {
    CheckNativeStack();
    PrintCString("(");
    uint32_t items = ArrayDimension(v, level - 1);
    for (uint32_t i = 0; i < items; i++) {
      if (i > 0) PrintCString(" ");
      if (level == 1) PrintValue(ArrayElement(v, (*position)++)); else PrintLevel(v, level - 1, position);
    }
    PrintCString(")");
  }
};

class KArrayModule : public Module {
 public:
  KArrayModule() : Module("Kernel/KArray") {}
  void Init() override {
    Module::Init();
    SetTypePrinter(TAG_ARRAY, &printer_);
    DefinePrimitiveRest("make-array", PrimMakeArray);
    DefinePrimitive1("array?", PrimIsArray);
    DefinePrimitive1Rest("array-ref", PrimArrayRef);
    DefinePrimitive2Rest("array-set!", PrimArraySet);
    DefinePrimitive2("copy-array", PrimCopyArray);
  }

 private:
  ArrayPrinter printer_;
};
KArrayModule module;
}  // namespace
Module& KernelKArrayModule = module;
