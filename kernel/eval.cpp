// The evaluator: eval by tag of the form, and one call and one apply operation per tag of the operator.
#include "kernel/eval.h"

#include <windows.h>

#include <cstdarg>

#include "kernel/callback_guard.h"
#include "kernel/compiled_body.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval_internals.h"
#include "kernel/eval_primitives.h"
#include "kernel/event_flag.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/prolog.h"
#include "kernel/send.h"
#include "kernel/special_forms.h"
#include "kernel/symbol.h"

namespace {

constexpr uint32_t kPollInterval = 100;        // milliseconds between two polls of the message queue
constexpr uint32_t kFixedArityMask = 0x1FFFFF; // bits of the arity code that count fixed arguments
constexpr int kMaxFixedArguments = 9;

constexpr uint32_t kHeaderRest = 1 << 16;    // function header: a rest parameter follows the required ones
constexpr uint32_t kHeaderLocals = 0x1FF;     // function header: the count of locals

uint32_t lastPollTick = 0;

typedef Value (*EvalCall)(Value op, Value args, Value form);
typedef Value (*ApplyCall)(Value function, Value* array, Value culprit);

Value EvalForm(Value form);

// --- reading variables ---

inline Value EvalVariable(Value variable) { return SlotValue(variable, GetFrameSlot(variable, CurrentFrame)); }

// Whether a walk of forms has a pair before it. A value's two top bits are clear and the list tag is
// the highest, so the pairs are the values above nil: one comparison, as `!= NIL` was when every
// list of forms ended in nil. A walk that steps on while it holds ends on nil or on a dotted tail.
static_assert(NIL == TAG_LIST && TAG_LIST == kTagMask, "the pairs are the values above nil");
inline bool MoreForms(Value forms) { return forms > NIL; }

// --- small-integer arithmetic in place ---

// A variable or a small integer: read without a call, so nothing can tell where it was read.
inline bool IsPlainArgument(Value form) { return GetTag(form) == TAG_VARIABLE || GetTag(form) == TAG_INTEGER; }
inline Value PlainValue(Value form) { return GetTag(form) == TAG_VARIABLE ? EvalVariable(form) : form; }

// (op x y) where op is, in the global context, a primitive with a small-integer operation, and x
// and y are plain arguments whose values are small integers: its value, computed here. Otherwise
// false, having read at most plain arguments, which the evaluation of the form reads again.
inline bool SmallIntegerForm(Value form, Value* result) {
  Node* pair = NodeOf(form);
  Value head = pair->first & ~kPermanentBit;
  Value args = pair->second;
  if (GetTag(head) != TAG_SYMBOL || !MoreForms(args)) return false;
  Node* first = NodeOf(args);
  if (!MoreForms(first->second)) return false;
  Node* second = NodeOf(first->second);
  Value x = first->first & ~kPermanentBit, y = second->first & ~kPermanentBit;
  if (second->second != NIL || !IsPlainArgument(x) || !IsPlainArgument(y) || CurrentSelf != ROOT_CLASS) return false;
  const SymbolEntry* e = SymbolEntryOf(head);
  Value op = e->value;
  if (GetTag(op) != TAG_PRIMITIVE || (e->owner != 0 && e->owner != END)) return false;
  SmallIntegerOp small = SmallIntegerOpOf(op);
  if (small == SmallIntegerOp::kNone) return false;
  Value a = PlainValue(x), b = PlainValue(y);
  if (GetTag(a) != TAG_INTEGER || GetTag(b) != TAG_INTEGER) return false;
  *result = SmallIntegerResult(small, GetFixnum(a), GetFixnum(b));
  return true;
}

// Eval, with the commonest arguments read in place: variables, small integers, and small-integer
// arithmetic and comparison of those.
inline Value EvalInPlace(Value form) {
  Value tag = GetTag(form);
  if (tag == TAG_VARIABLE) return EvalVariable(form);
  if (tag == TAG_INTEGER) return form;
  Value result;
  if (tag == TAG_LIST && form != NIL && SmallIntegerForm(form, &result)) return result;
  return Eval(form);
}

// --- primitives and special forms ---

// Whether the argument forms of a call end in nil, not in a dot: what follows reads them as a list.
inline bool ProperArguments(Value args) {
  while (MoreForms(args)) args = NodeOf(args)->second;
  return args == NIL;
}

// A call whose argument forms end in a dot, as (list 36 . _h) written for (cons 36 _h): kernel
// error 5 naming the call as written. Functions, primitives and objects find it where their walk
// of the forms ends (the forms past the last one they take are looked at only when there are
// some), so that a proper call pays no walk of its forms for it; special forms and special words
// are checked before they read their forms.
[[noreturn, gnu::noinline]] void DottedCall(Value form) { RaiseError(kErrNotApplicable, form); }

// The forms left after those a call takes: more forms, or a dotted tail.
[[gnu::noinline]] void CheckFormsLeft(Value rest, Value form) {
  if (!ProperArguments(rest)) DottedCall(form);
}

// PushEvaluatedArgs, with the two-form case (the usual arithmetic and comparison) done in place:
// the first value waits in a local, where the collector's stack scan finds it.
Value* PushRestArgs(Value forms, Value form) {
  if (!MoreForms(forms)) return PushEvaluatedArgs(forms, form);
  Node* first = NodeOf(forms);
  if (!MoreForms(first->second) || NodeOf(first->second)->second != NIL) return PushEvaluatedArgs(forms, form);
  Value a = EvalInPlace(first->first & ~kPermanentBit);
  Value b = EvalInPlace(NodeOf(first->second)->first & ~kPermanentBit);
  if (static_cast<uint32_t>(LispStackLimit - LispStackTop) < 3) EnsureLispRoom(3);
  Value* array = reinterpret_cast<Value*>(LispStackTop);
  array[0] = a;
  array[1] = b;
  array[2] = END;
  LispStackTop += 3;
  return array;
}

// The arguments gathered in an array first. Apart from the common calls, so that their frames hold
// no array that the collector's stack scan would find stale values in.
[[gnu::noinline]] Value CallOnArgumentArray(Value op, uint32_t arity, Value args, Value form) {
  Value a[kMaxFixedArguments] = {NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL};
  int n = FixedCount(op);
  for (int i = 0; i < n && MoreForms(args); i++, args = Cdr(args)) a[i] = Eval(Car(args));
  Value* rest = nullptr;
  if (arity & kArityRest) rest = PushEvaluatedArgs(args, form);
  else if (args != NIL) CheckFormsLeft(args, form);
  return CallNative(op, a, rest);
}

// The common arities are called straight from their argument forms when they are given as many;
// the others, and fewer or more forms, or forms that end in a dot, gather their fixed arguments in
// an array first (the missing ones nil).
inline Value InvokePrimitive(Value op, Value args, Value form) {
  uint32_t arity = PrimitiveArity(op);
  NativeFunction f = PrimitiveFunction(op);
  switch (arity) {
    case kArityRest:
      return reinterpret_cast<PrimRest>(f)(PushRestArgs(args, form));
    case 1: {
      if (!MoreForms(args) || NodeOf(args)->second != NIL) break;
      Value a = EvalInPlace(NodeOf(args)->first & ~kPermanentBit);
      Value result = reinterpret_cast<Prim1>(f)(a);
      HoldAcrossCall(a);
      return result;
    }
    case 2: {
      if (!MoreForms(args)) break;
      Node* first = NodeOf(args);
      if (!MoreForms(first->second) || NodeOf(first->second)->second != NIL) break;
      Value a = EvalInPlace(first->first & ~kPermanentBit);
      Value b = EvalInPlace(NodeOf(first->second)->first & ~kPermanentBit);
      Value result = reinterpret_cast<Prim2>(f)(a, b);
      HoldAcrossCall(a, b);
      return result;
    }
    default:
      break;
  }
  return CallOnArgumentArray(op, arity, args, form);
}

// A throw that a callback of the primitive's Win32 calls parked is delivered after it returns.
[[gnu::noinline]] Value CallPrimitive(Value op, Value args, Value form) {
  PrimitiveFrame frame(op);
  frame.MakeCurrent();
  Value result = InvokePrimitive(op, args, form);
  DeliverParkedThrow();
  return result;
}

// Two argument forms, evaluated in order before the primitive's frame is made: that frame only
// marks the LispStack for the rest array, which is not built before both values are known, and
// nothing reads the kind of the frames a call passes through. When both values are small integers
// the answer is given here; otherwise the primitive is called on them.
[[gnu::noinline]] Value CallSmallIntegerOp(SmallIntegerOp op, Value primitive, Value args, Value form) {
  Node* first = NodeOf(args);
  Value rest = first->second;
  if (!MoreForms(rest) || NodeOf(rest)->second != NIL) return CallPrimitive(primitive, args, form);
  Value a = EvalInPlace(first->first & ~kPermanentBit);
  Value b = EvalInPlace(NodeOf(rest)->first & ~kPermanentBit);
  if (GetTag(a) == TAG_INTEGER && GetTag(b) == TAG_INTEGER) return SmallIntegerResult(op, GetFixnum(a), GetFixnum(b));
  return CallOnTwoValues(primitive, a, b);
}

Value CallPrimitiveWithArray(Value op, Value* array, Value) {
  PrimitiveFrame frame(op);
  frame.MakeCurrent();
  Value a[kMaxFixedArguments] = {NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL};
  int n = FixedCount(op);
  for (int i = 0; i < n && *array != END; i++) a[i] = *array++;
  Value* rest = (PrimitiveArity(op) & kArityRest) ? PushArrayCopy(array) : nullptr;
  Value result = CallNative(op, a, rest);
  DeliverParkedThrow();
  return result;
}

Value CallSpecialForm(Value op, Value args, Value) {
  PrimitiveFrame frame(op);
  frame.base = nullptr;
  frame.MakeCurrent();
  return reinterpret_cast<SpecialFn>(PrimitiveFunction(op))(args);
}

Value CallSpecialFormWithArray(Value op, Value* array, Value) {
  Value forms = ArrayToList(array);
  return CallSpecialForm(op, forms, NIL);
}

// --- compiled functions ---

// Fills the slots of a new frame from an array: required, rest, captures, locals; the frame then
// runs the body.
Value RunFunctionOnArray(LambdaFrame& frame, Value function, Value* array, Value captured) {
  PollIfDue();
  FunctionHeader h = ReadHeader(function);
  int i = 0;
  for (; i < h.required && *array != END; i++) PushLisp(*array++);
  for (; i < h.required; i++) PushLisp(NO_VALUE);
  if (h.rest) PushLisp(ArrayToList(array));
  for (; captured != NIL; captured = Cdr(captured)) PushLisp(Car(captured));
  PushNoValues(h.locals);
  frame.MakeCurrent();
  return RunBody(function, &frame);
}

// The same from argument forms, evaluated in the caller's context.
// The slots after the arguments given: missing required ones, the rest list, the captured
// values and the locals.
// The forms left are more than the function takes, or a dotted tail.
[[gnu::noinline]] void PushOtherSlots(uint32_t header, int missing, Value forms, Value captured, Value form) {
  if (!(header & kHeaderRest) && forms != NIL) CheckFormsLeft(forms, form);
  for (; missing > 0; missing--) PushLisp(NO_VALUE);
  if (header & kHeaderRest) PushLisp(EvalRestList(forms, form));
  for (; captured != NIL; captured = Cdr(captured)) PushLisp(Car(captured));
  PushNoValues(header & kHeaderLocals);
}

Value RunFunctionOnForms(LambdaFrame& frame, Value function, Value forms, Value captured, Value form) {
  PollIfDue();
  uint32_t h = NodeOf(function)->first;
  int required = (h >> 18) & 63;
  for (; required > 0 && MoreForms(forms); required--) {
    Node* pair = NodeOf(forms);
    Value v = EvalInPlace(pair->first & ~kPermanentBit);
    PushLisp(v);
    forms = pair->second;
  }
  if (required > 0 || (h & (kHeaderRest | kHeaderLocals)) || captured != NIL || forms != NIL)
    PushOtherSlots(h, required, forms, captured, form);
  frame.MakeCurrent();
  return RunBody(function, &frame);
}

[[gnu::noinline]] Value CallLambda(Value fn, Value args, Value form) {
  LambdaFrame frame;
  frame.function = fn;
  return RunFunctionOnForms(frame, fn, args, NIL, form);
}

Value CallLambdaWithArray(Value fn, Value* array, Value) {
  LambdaFrame frame;
  frame.function = fn;
  return RunFunctionOnArray(frame, fn, array, NIL);
}

Value CallClosure(Value closure, Value args, Value form) {
  LambdaFrame frame;
  frame.function = closure;
  frame.staticLink = StaticLinkOf(closure);
  return RunFunctionOnForms(frame, Cdr(closure), args, NIL, form);
}

Value CallClosureWithArray(Value closure, Value* array, Value) {
  LambdaFrame frame;
  frame.function = closure;
  frame.staticLink = StaticLinkOf(closure);
  return RunFunctionOnArray(frame, Cdr(closure), array, NIL);
}

Value CallClosedGamma(Value closed, Value args, Value form) {
  LambdaFrame frame;
  frame.function = closed;
  return RunFunctionOnForms(frame, Car(closed), args, Cdr(closed), form);
}

Value CallClosedGammaWithArray(Value closed, Value* array, Value) {
  LambdaFrame frame;
  frame.function = closed;
  return RunFunctionOnArray(frame, Car(closed), array, Cdr(closed));
}

// Slot 0 gets the unevaluated forms, slot 1 (when asked for) the caller's frame; the body's value
// is the value of the form.
Value CallSyntax(Value syntax, Value args, Value) {
  DynamicFrame* caller = CurrentFrame;
  LambdaFrame frame;
  frame.function = syntax;
  PollIfDue();
  FunctionHeader h = ReadHeader(syntax);
  PushLisp(args);
  if (h.required > 1) PushLisp(NewGenericPointer(caller));
  PushNoValues(h.locals);
  PushLisp(END);
  frame.MakeCurrent();
  return RunBody(syntax, &frame);
}

// --- objects and the special words callable with arrays ---

// A dotted call is signalled in the caller's context, as for the other operators.
Value CallObject(Value object, Value args, Value form) {
  const Value caller = CurrentSelf;
  SelfFrame frame;
  frame.MakeCurrent();
  SetCurrentSelf(object);
  Value result = NO_VALUE;
  for (; MoreForms(args); args = Cdr(args)) result = Eval(Car(args));
  if (args != NIL) {
    SetCurrentSelf(caller);
    DottedCall(form);
  }
  return result;
}

Value CallObjectWithArray(Value object, Value* array, Value) {
  SelfFrame frame;
  frame.MakeCurrent();
  SetCurrentSelf(object);
  Value result = NO_VALUE;
  for (; *array != END; array++) result = Eval(*array);
  return result;
}

Value ApplyOr(Value, Value* array, Value) { return EvalOr(ArrayToList(array)); }
Value ApplyAnd(Value, Value* array, Value) { return EvalAnd(ArrayToList(array)); }

Value ApplySend(Value, Value* array, Value culprit) {
  Value receiver = *array == END ? NIL : *array++;
  if (receiver == NIL) return NIL;
  if (*array == END) RaiseError(kErrNotApplicable, culprit);
  Value selector = *array++;
  SelfFrame frame;
  frame.MakeCurrent();
  SetCurrentSelf(receiver);
  return ApplyValue(SelectorValue(selector), array, selector);
}

Value NotApplicableForm(Value, Value, Value form) { RaiseError(kErrNotApplicable, form); }
Value NotApplicable(Value, Value*, Value culprit) { RaiseError(kErrNotApplicable, culprit); }

struct CallTables {
  EvalCall eval[64];
  ApplyCall apply[64];
  // Special forms and special words, whose forms are checked for a dot before they are read. The
  // other operators find a dot themselves, take their forms as data (predicates and syntaxes,
  // where a dotted tail is a pattern's rest), or are no operator (kernel error 5 naming the form).
  bool readsOwnForms[64];
  CallTables() {
    for (int i = 0; i < 64; i++) {
      eval[i] = NotApplicableForm;
      apply[i] = NotApplicable;
      readsOwnForms[i] = false;
    }
    Set(TAG_SYNTAX, CallSyntax, NotApplicable);
    Set(TAG_INSTANCE, CallObject, CallObjectWithArray);
    Set(TAG_CLASS, CallObject, CallObjectWithArray);
    Set(TAG_FUNCTION, CallLambda, CallLambdaWithArray);
    Set(TAG_PRIMITIVE, CallPrimitive, CallPrimitiveWithArray);
    Set(TAG_SPECIAL, CallSpecialForm, CallSpecialFormWithArray);
    Set(TAG_PREDICATE, CallPredicate, NotApplicable);
    Set(TAG_LEXICAL, CallClosure, CallClosureWithArray);
    Set(TAG_CLOSED, CallClosedGamma, CallClosedGammaWithArray);
    for (int i = 0; i < 64; i++) {
      Value word = static_cast<Value>(i) << 24;
      if (IsKeywordWordTag(word)) eval[i] = SpecialWordHandler(word);
      readsOwnForms[i] = IsKeywordWordTag(word) || word == TAG_SPECIAL;
    }
    apply[KW_OR >> 24] = ApplyOr;
    apply[KW_AND >> 24] = ApplyAnd;
    apply[KW_SEND >> 24] = ApplySend;
  }
  void Set(Value tag, EvalCall e, ApplyCall a) {
    eval[tag >> 24] = e;
    apply[tag >> 24] = a;
  }
};

// Filled at static initialisation from constant functions; nothing evaluates before main.
const CallTables tables;

// The operators outside the common ones, through the table. Special forms and special words read
// their forms each in its own way: they are given them only once they are known to be a list.
inline Value CallThroughTable(Value op, Value args, Value form) {
  const uint32_t index = GetTag(op) >> 24;
  if (tables.readsOwnForms[index] && !ProperArguments(args)) DottedCall(form);
  return tables.eval[index](op, args, form);
}

// A form whose operator is a symbol, the common case, reads its value without a nested eval;
// functions and primitives are called without the table.
[[gnu::noinline]] Value EvalForm(Value form) {
  CheckNativeStack();
  Node* pair = NodeOf(form);
  Value head = pair->first & ~kPermanentBit;
  Value op = GetTag(head) == TAG_SYMBOL ? SymbolValue(head) : Eval(head);
  switch (GetTag(op)) {
    case TAG_FUNCTION: return CallLambda(op, pair->second, form);
    case TAG_PRIMITIVE: {
      SmallIntegerOp small = SmallIntegerOpOf(op);
      if (small != SmallIntegerOp::kNone && MoreForms(pair->second)) return CallSmallIntegerOp(small, op, pair->second, form);
      return CallPrimitive(op, pair->second, form);
    }
    default: return CallThroughTable(op, pair->second, form);
  }
}

}  // namespace

SmallIntegerOp SmallIntegerOps[kSmallIntegerOpTableSize];
UnaryOp UnaryOps[kSmallIntegerOpTableSize];
BinaryOp BinaryOps[kSmallIntegerOpTableSize];

Value UnusualSlot(Value variable, Value v) {
  if (v == NO_VALUE) RaiseError(kErrUnbound, variable);
  return DerefBinding(v);
}

Value CallWithOperator(Value op, Value form) { return CallThroughTable(op, Cdr(form), form); }

Value CallNative(Value primitive, const Value* a, Value* rest) {
  HoldArrayAcrossCall(a);
  NativeFunction f = PrimitiveFunction(primitive);
  uint32_t arity = PrimitiveArity(primitive);
  if (arity & kArityRest) {
    switch (arity & kFixedArityMask) {
      case 0: return reinterpret_cast<PrimRest>(f)(rest);
      case 1: return reinterpret_cast<Prim1Rest>(f)(a[0], rest);
      default: return reinterpret_cast<Prim2Rest>(f)(a[0], a[1], rest);
    }
  }
  switch (arity) {
    case 0: return reinterpret_cast<Prim0>(f)();
    case 1: return reinterpret_cast<Prim1>(f)(a[0]);
    case 2: return reinterpret_cast<Prim2>(f)(a[0], a[1]);
    case 3: return reinterpret_cast<Prim3>(f)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<Prim4>(f)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<Prim5>(f)(a[0], a[1], a[2], a[3], a[4]);
    case 6: return reinterpret_cast<Prim6>(f)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7: return reinterpret_cast<Prim7>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case 8: return reinterpret_cast<Prim8>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    default: return reinterpret_cast<Prim9>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
  }
}

int FixedCount(Value primitive) {
  int n = static_cast<int>(PrimitiveArity(primitive) & kFixedArityMask);
  return n > kMaxFixedArguments ? kMaxFixedArguments : n;
}

Value CallOnTwoValues(Value primitive, Value a, Value b) {
  PrimitiveFrame frame(primitive);
  frame.MakeCurrent();
  Value array[3] = {a, b, END};
  Value result = reinterpret_cast<PrimRest>(PrimitiveFunction(primitive))(PushArrayCopy(array));
  DeliverParkedThrow();
  return result;
}

// A function's body: its forms in order, the value of the last. An if in last place, read as the
// special word from the global context, is followed in place: its test is read as an argument and
// the chosen form or forms take the last place, so a recursion through if costs no nested eval.
// Each form first clears what the forms before it left on the stack, as in EvalBody.
Value EvalFunctionBody(Value forms) {
  while (forms != NIL) {
    ClearStackAfterDeepCalls();
    Node* pair = NodeOf(forms);
    Value form = pair->first & ~kPermanentBit;
    forms = pair->second;
    if (forms != NIL) {
      Eval(form);
      continue;
    }
    for (;;) {
      if (GetTag(form) != TAG_LIST || form == NIL) return EvalInPlace(form);
      Node* call = NodeOf(form);
      Value head = call->first & ~kPermanentBit;
      if (GetTag(head) != TAG_SYMBOL || CurrentSelf != ROOT_CLASS) return EvalForm(form);
      const SymbolEntry* e = SymbolEntryOf(head);
      Value args = call->second;
      if (e->value != KW_IF || (e->owner != 0 && e->owner != END) || !ProperArguments(args)) return EvalForm(form);
      if (EvalInPlace(Car(args)) == NIL) {
        forms = Cdr(Cdr(args));
        break;
      }
      form = Car(Cdr(args));
    }
  }
  return NO_VALUE;
}

// A closure is valid only while the frame it names is live on the current chain.
LambdaFrame* StaticLinkOf(Value closure) {
  LambdaFrame* link = FrameAtDistance(Car(closure));
  if (!IsLiveLambdaFrame(link)) RaiseError(kErrNotApplicable, closure);
  return link;
}

// A function at top level, or one that refers to no outer variable, needs no closure.
Value CloseLambda(Value function) {
  LambdaFrame* lexical = CurrentFrame ? CurrentFrame->lexical : nullptr;
  if (!lexical || lexical == TopFrame || !ReadHeader(function).closure) return function;
  return NewNode(TAG_LEXICAL, CaptureFrame(lexical), function);
}

FunctionHeader ReadHeader(Value function) {
  uint32_t h = Car(function) & kPayloadMask;
  return FunctionHeader{static_cast<int>((h >> 18) & 63), ((h >> 17) & 1) != 0, ((h >> 16) & 1) != 0,
                        static_cast<int>((h >> 9) & 127), static_cast<int>(h & 0x1FF)};
}

Value CloseGamma(Value gamma) {
  Value captures = Cdr(Cdr(Car(Cdr(gamma))));
  Value values = NIL, tail = NIL;
  for (; captures != NIL; captures = Cdr(captures)) {
    Value entry = Car(captures);
    Value v = GetTag(entry) == TAG_VARIABLE ? Eval(entry) : Eval(Car(Cdr(entry)));
    Value pair = Cons(v, NIL);
    if (tail == NIL) values = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return NewNode(TAG_CLOSED, gamma, values);
}

Value EvalArgument(Value form) { return EvalInPlace(form); }

Value Eval(Value form) {
  switch (GetTag(form)) {
    case TAG_VARIABLE: return EvalVariable(form);
    case TAG_SYMBOL: return SymbolValue(form);
    case TAG_FUNCTION: return CloseLambda(form);
    case TAG_GAMMA: return CloseGamma(form);
    case TAG_LIST: return form == NIL ? NIL : EvalForm(form);
    default: return form;
  }
}

Value ApplyValue(Value function, Value* array, Value culprit) {
  CheckNativeStack();
  return tables.apply[GetTag(function) >> 24](function, array, culprit);
}

Value ApplyToArray(Value function, Value* array) {
  Value f = GetTag(function) == TAG_SYMBOL ? GetSymbolValue(function) : function;
  return ApplyValue(f, array, function);
}

Value SelectorValue(Value selector) {
  return GetTag(selector) == TAG_SYMBOL ? GetSymbolValue(selector) : Eval(selector);
}

// More than kMaxNativeArguments is a fault of the native caller: the rest is dropped.
void CollectArguments(va_list list, Value (&out)[kMaxNativeArguments + 1]) {
  int n = 0;
  for (Value v = va_arg(list, Value); v != END && n < kMaxNativeArguments; v = va_arg(list, Value)) out[n++] = v;
  out[n] = END;
}

Value CallFunction(Value function, ...) {
  Value args[kMaxNativeArguments + 1];
  va_list list;
  va_start(list, function);
  CollectArguments(list, args);
  va_end(list);
  return ApplyToArray(function, args);
}

// A body that ends in a dot, as the clause (t . 5) of a cond: kernel error 2 naming the body.
[[noreturn, gnu::noinline]] static void DottedBody(Value body) { RaiseError(kErrBadArgument, body); }

// Each form first clears what the forms before it left on the stack (ClearStackAfterDeepCalls).
Value EvalBody(Value forms) {
  Value result = NO_VALUE;
  Value body = forms;
  for (; MoreForms(forms); forms = Cdr(forms)) {
    ClearStackAfterDeepCalls();
    result = Eval(Car(forms));
  }
  if (forms != NIL) DottedBody(body);
  return result;
}

void EvalForms(Value forms) {
  Value body = forms;
  for (; MoreForms(forms); forms = Cdr(forms)) {
    ClearStackAfterDeepCalls();
    Eval(Car(forms));
  }
  if (forms != NIL) DottedBody(body);
}

Value* PushEvaluatedArgs(Value forms, Value form) {
  Value* first = reinterpret_cast<Value*>(LispStackTop);
  for (; MoreForms(forms); forms = Cdr(forms)) {
    Value v = Eval(Car(forms));
    PushLisp(v);
  }
  if (forms != NIL) DottedCall(form);
  PushLisp(END);
  return first;
}

Value* PushArrayCopy(const Value* array) {
  Value* first = reinterpret_cast<Value*>(LispStackTop);
  for (; *array != END; array++) PushLisp(*array);
  PushLisp(END);
  return first;
}

Value ArrayToList(const Value* array) { return MakeList(array); }

Value EvalRestList(Value forms, Value form) {
  Value head = NIL, tail = NIL;
  for (; MoreForms(forms); forms = Cdr(forms)) {
    Value pair = Cons(Eval(Car(forms)), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  if (forms != NIL) DottedCall(form);
  return head;
}

void DefineSmallIntegerOp(Value primitive, SmallIntegerOp op) {
  uint32_t index = GetNodeData(primitive);
  if (index < kSmallIntegerOpTableSize) SmallIntegerOps[index] = op;
}

void DefineUnaryOp(Value primitive, UnaryOp op) {
  uint32_t index = GetNodeData(primitive);
  if (index < kSmallIntegerOpTableSize) UnaryOps[index] = op;
}

void DefineBinaryOp(Value primitive, BinaryOp op) {
  uint32_t index = GetNodeData(primitive);
  if (index < kSmallIntegerOpTableSize) BinaryOps[index] = op;
}

void PollWhenDue() {
  uint32_t now = GetTickCount();
  if (lastPollTick + kPollInterval >= now) return;
  lastPollTick = now;
  PollPendingEvents();
}

// --- module ---

namespace {
class EvalModule : public Module {
 public:
  EvalModule() : Module("Kernel/Eval") {}
  void Init() override {
    Module::Init();
    RegisterSpecialForms(*this);
    RegisterEvalPrimitives(*this);
  }
  // Bodies running while their source changed keep what their code refers to.
  void MarkRoots() override { MarkRunningBodies(); }
};
EvalModule module;
}  // namespace
Module& KernelEvalModule = module;
