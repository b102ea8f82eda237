// The evaluator's steps that the interpreter and compiled function bodies share.
#pragma once

#include <cstdint>

#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/logic_terms.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

// --- reading variables and symbols ---

// A slot holding no value (error 6) or a logic binding, whose value is a copy of its term.
Value UnusualSlot(Value variable, Value v);

[[gnu::always_inline]] inline Value SlotValue(Value variable, const uint32_t* slot) {
  Value v = *slot;
  if (v == NO_VALUE || IsBindingCell(v)) return UnusualSlot(variable, v);
  return v;
}

// In the global context a bound symbol that no class owns has its value in its entry; everything
// else takes the general lookup as seen from the current object.
[[gnu::always_inline]] inline Value SymbolValue(Value symbol) {
  if (CurrentSelf == ROOT_CLASS) {
    const SymbolEntry* e = SymbolEntryOf(symbol);
    if (e->value != NO_VALUE && (e->owner == 0 || e->owner == END)) return e->value;
  }
  return GetBoundValue(symbol);
}

// Whether a symbol's value as seen from CurrentSelf is this one (never no-value): SymbolValue's
// test without reading the value out when it is not. An unbound symbol answers false here, and its
// error comes from the SymbolValue of the road taken then.
[[gnu::always_inline]] inline bool SymbolNames(Value symbol, Value value) {
  if (CurrentSelf == ROOT_CLASS) {
    const SymbolEntry* e = SymbolEntryOf(symbol);
    if (e->owner == 0 || e->owner == END) return e->value == value;
  }
  return GetBoundValue(symbol) == value;
}

// --- small-integer arithmetic in place ---

// The operations of DefineSmallIntegerOp, by the index of the primitive's native function; the
// arithmetic is registered among the first primitives, well within the table.
constexpr uint32_t kSmallIntegerOpTableSize = 4096;
extern SmallIntegerOp SmallIntegerOps[kSmallIntegerOpTableSize];

inline SmallIntegerOp SmallIntegerOpOf(Value primitive) {
  uint32_t index = GetNodeData(primitive);
  return index < kSmallIntegerOpTableSize ? SmallIntegerOps[index] : SmallIntegerOp::kNone;
}

extern UnaryOp UnaryOps[kSmallIntegerOpTableSize];
inline UnaryOp UnaryOpOf(Value primitive) {
  uint32_t index = GetNodeData(primitive);
  return index < kSmallIntegerOpTableSize ? UnaryOps[index] : UnaryOp::kNone;
}

extern BinaryOp BinaryOps[kSmallIntegerOpTableSize];
inline BinaryOp BinaryOpOf(Value primitive) {
  uint32_t index = GetNodeData(primitive);
  return index < kSmallIntegerOpTableSize ? BinaryOps[index] : BinaryOp::kNone;
}

// A sum or difference of two small integers always fits 32 bits; past 24 it is a big integer.
inline Value SmallSum(int32_t n) { return n >= kFixnumMin && n <= kFixnumMax ? MakeFixnum(n) : LongToValue(n); }

// The end of a switch over one of these enums that answers in a case of its own for every value it
// can be given, with no default: no other value is ever made. The switches over them name each
// value (-Wswitch and -Wswitch-enum are errors), so that a new operation forgotten fails the build
// rather than run as another.
[[noreturn]] inline void NoOtherCase() { __builtin_unreachable(); }

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"

// A comparison's answer: op is one of the six comparisons.
inline bool SmallComparison(SmallIntegerOp op, int32_t x, int32_t y) {
  switch (op) {
    case SmallIntegerOp::kEqual: return x == y;
    case SmallIntegerOp::kNotEqual: return x != y;
    case SmallIntegerOp::kLess: return x < y;
    case SmallIntegerOp::kGreater: return x > y;
    case SmallIntegerOp::kLessEqual: return x <= y;
    case SmallIntegerOp::kGreaterEqual: return x >= y;
    case SmallIntegerOp::kNone: case SmallIntegerOp::kAdd: case SmallIntegerOp::kSubtract: break;
  }
  NoOtherCase();
}

inline Value SmallIntegerResult(SmallIntegerOp op, int32_t x, int32_t y) {
  switch (op) {
    case SmallIntegerOp::kAdd: return SmallSum(x + y);
    case SmallIntegerOp::kSubtract: return SmallSum(x - y);
    case SmallIntegerOp::kEqual: case SmallIntegerOp::kNotEqual: case SmallIntegerOp::kLess:
    case SmallIntegerOp::kGreater: case SmallIntegerOp::kLessEqual: case SmallIntegerOp::kGreaterEqual:
      return Bool(SmallComparison(op, x, y));
    case SmallIntegerOp::kNone: break;
  }
  NoOtherCase();
}
#pragma GCC diagnostic pop

// The primitive called on two values that are not both small integers, inside its frame.
Value CallOnTwoValues(Value primitive, Value a, Value b);

// --- calls ---

// The value of a form whose operator value is known: the call operation of the operator's tag,
// with the argument forms of the form.
Value CallWithOperator(Value op, Value form);
// A function that refers to variables of enclosing functions, closed over the current frame.
Value CloseLambda(Value function);
// The frame a closure names; kernel error 5 when it is no longer live.
LambdaFrame* StaticLinkOf(Value closure);
// A function's body evaluated form by form from its list.
Value EvalFunctionBody(Value forms);
// Calls a primitive on fixed values and a rest array (null without a rest flag).
Value CallNative(Value primitive, const Value* a, Value* rest);

// A primitive's arguments stay reachable until it returns: it may go on using what a value leads
// to (a stream's peer, a block's bytes, a function's compiled body) after its own last read of the
// value, and the collector finds values only on the stacks and in the registers it spills. Placed
// after the call, this keeps the values live across it.
template <typename... Values>
inline void HoldAcrossCall(const Values&... values) {
  (..., [](const Value& v) { asm volatile("" : : "g"(v)); }(values));
}
// An argument array stays in memory, where the stack scan reads it, while the primitive runs.
inline void HoldArrayAcrossCall(const Value* array) { asm volatile("" : : "r"(array) : "memory"); }
// The number of fixed arguments of a primitive, at most nine.
int FixedCount(Value primitive);

// The no-value words of a frame's locals, after one test for room.
inline void PushNoValues(uint32_t n) {
  if (static_cast<uint32_t>(LispStackLimit - LispStackTop) < n) EnsureLispRoom(n);
  for (uint32_t i = 0; i < n; i++) *LispStackTop++ = NO_VALUE;
}
