// The evaluator: eval, the call operations by tag of the operator, and the apply operations.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kernel/event_flag.h"
#include "kernel/value.h"

Value Eval(Value form);
// Eval, quicker for variables, small integers and small-integer arithmetic on those.
Value EvalArgument(Value form);
// Calls a function value on an array of evaluated arguments ended by END; culprit for error 5.
Value ApplyValue(Value function, Value* array, Value culprit);
// A symbol is first replaced by its value as seen from CurrentSelf.
Value ApplyToArray(Value function, Value* array);
// The value that a send's selector form names for the current object: a symbol's value as seen
// from it, bound there or not (no-value when it has none), else the form's value.
Value SelectorValue(Value selector);
// Native callers: the arguments follow the function, ended by END.
Value CallFunction(Value function, ...);
// Room for the native arguments of a call from native code, and their END.
constexpr int kMaxNativeArguments = 63;
// Copies variadic Value arguments up to their END into out, then END.
void CollectArguments(va_list list, Value (&out)[kMaxNativeArguments + 1]);
Value EvalBody(Value forms);
void EvalForms(Value forms);

// LispStack arrays: each ends with END and lives until the enclosing StackFrame is left.
// PushEvaluatedArgs and EvalRestList evaluate the argument forms of the call form: forms that end
// in a dot are kernel error 5 naming that call.
Value* PushEvaluatedArgs(Value forms, Value form);
Value* PushArrayCopy(const Value* array);
Value ArrayToList(const Value* array);
Value EvalRestList(Value forms, Value form);

// Compiled functions: the header word and its fields.
struct FunctionHeader {
  int required;
  bool closure;
  bool rest;
  int captures;
  int locals;
};
FunctionHeader ReadHeader(Value function);
// A closed gamma holding the present values of the gamma's captures.
Value CloseGamma(Value gamma);

// Primitives whose answer for two small integers the evaluator gives in place, without the call:
// arithmetic and comparison in loops and recursions. Each is registered with its operation.
// A new operation in place of these three kinds takes its value in the enum and a case in every
// switch over it: those switches (the runs chosen in kernel/code_nodes.cpp, the answers in
// kernel/eval_internals.h, the leaves in kernel/body_compiler.cpp) name each value, and the build
// fails on one forgotten (-Wswitch and -Wswitch-enum are errors there), where a default ran it as
// another. An answer chosen by `if constexpr` ends in a static_assert for the same reason.
enum class SmallIntegerOp : uint8_t {
  kNone, kAdd, kSubtract, kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual
};
void DefineSmallIntegerOp(Value primitive, SmallIntegerOp op);
// Primitives of one argument that compiled bodies answer in place when the argument is a list
// (car, cdr), anything (not) or a small integer (abs): list walking and arithmetic without the
// call. Other arguments take the call.
enum class UnaryOp : uint8_t { kNone, kCar, kCdr, kNot, kAbs };
void DefineUnaryOp(Value primitive, UnaryOp op);
// Primitives of two arguments that compiled bodies answer in place in the common case: vector-ref
// of a vector and an index within it. Other arguments take the call.
enum class BinaryOp : uint8_t { kNone, kVectorRef };
void DefineBinaryOp(Value primitive, BinaryOp op);

// Polls the message queue when the last poll is more than 100 ms ago.
void PollWhenDue();
// Polls the message queue at most every 100 ms while the event flag is below 1.
inline void PollIfDue() {
  if (EventLockCount < 1) PollWhenDue();
}
