// The evaluator: eval by tag of the form, and one call and one apply operation per tag of the operator.
#include "kernel/eval.h"

#include <windows.h>

#include <cstdarg>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/eval_primitives.h"
#include "kernel/frame.h"
#include "kernel/pointer_type.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/prolog.h"
#include "kernel/send.h"
#include "kernel/special_forms.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kPollInterval = 100;        // milliseconds between two polls of the message queue
constexpr uint32_t kFixedArityMask = 0x1FFFFF; // bits of the arity code that count fixed arguments
constexpr int kMaxFixedArguments = 9;

uint32_t lastPollTick = 0;

typedef Value (*EvalCall)(Value op, Value args, Value form);
typedef Value (*ApplyCall)(Value function, Value* array, Value culprit);

// --- primitives and special forms ---

Value CallNative(Value primitive, const Value* a, Value* rest) {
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

Value CallPrimitive(Value op, Value args, Value) {
  PrimitiveFrame frame(op);
  frame.MakeCurrent();
  Value a[kMaxFixedArguments] = {NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL};
  int n = FixedCount(op);
  for (int i = 0; i < n && args != NIL; i++, args = Cdr(args)) a[i] = Eval(Car(args));
  Value* rest = (PrimitiveArity(op) & kArityRest) ? PushEvaluatedArgs(args) : nullptr;
  Value result = CallNative(op, a, rest);
  DeliverParkedThrow();  // a throw that a callback of the primitive's Win32 calls parked
  return result;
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

// Where the argument values of a call come from: forms evaluated in the caller, or an array.
struct ArgumentSource {
  Value forms;
  Value* array;
  bool Empty() const { return array ? *array == END : forms == NIL; }
  Value Next() {
    if (array) return *array++;
    Value v = Eval(Car(forms));
    forms = Cdr(forms);
    return v;
  }
  Value RestList() { return array ? ArrayToList(array) : EvalRestList(forms); }
};

// Fills the slots of a new frame: required, rest, captures, locals; the frame then runs the body.
Value RunFunction(LambdaFrame& frame, Value function, ArgumentSource source, Value captured) {
  PollIfDue();
  FunctionHeader h = ReadHeader(function);
  int i = 0;
  for (; i < h.required && !source.Empty(); i++) PushLisp(source.Next());
  for (; i < h.required; i++) PushLisp(NO_VALUE);
  if (h.rest) PushLisp(source.RestList());
  for (; captured != NIL; captured = Cdr(captured)) PushLisp(Car(captured));
  for (i = 0; i < h.locals; i++) PushLisp(NO_VALUE);
  frame.MakeCurrent();
  return EvalBody(Cdr(Cdr(function)));
}

Value CallLambda(Value fn, Value args, Value) {
  LambdaFrame frame;
  frame.function = fn;
  return RunFunction(frame, fn, ArgumentSource{args, nullptr}, NIL);
}

Value CallLambdaWithArray(Value fn, Value* array, Value) {
  LambdaFrame frame;
  frame.function = fn;
  return RunFunction(frame, fn, ArgumentSource{NIL, array}, NIL);
}

// A closure is valid only while the frame it names is live on the current chain.
LambdaFrame* StaticLinkOf(Value closure) {
  LambdaFrame* link = FrameAtDistance(Car(closure));
  if (!IsLiveLambdaFrame(link)) RaiseError(kErrNotApplicable, closure);
  return link;
}

Value CallClosure(Value closure, Value args, Value) {
  LambdaFrame frame;
  frame.function = closure;
  frame.staticLink = StaticLinkOf(closure);
  return RunFunction(frame, Cdr(closure), ArgumentSource{args, nullptr}, NIL);
}

Value CallClosureWithArray(Value closure, Value* array, Value) {
  LambdaFrame frame;
  frame.function = closure;
  frame.staticLink = StaticLinkOf(closure);
  return RunFunction(frame, Cdr(closure), ArgumentSource{NIL, array}, NIL);
}

Value CallClosedGamma(Value closed, Value args, Value) {
  LambdaFrame frame;
  frame.function = closed;
  return RunFunction(frame, Car(closed), ArgumentSource{args, nullptr}, Cdr(closed));
}

Value CallClosedGammaWithArray(Value closed, Value* array, Value) {
  LambdaFrame frame;
  frame.function = closed;
  return RunFunction(frame, Car(closed), ArgumentSource{NIL, array}, Cdr(closed));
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
  for (int i = 0; i < h.locals; i++) PushLisp(NO_VALUE);
  PushLisp(END);
  frame.MakeCurrent();
  return EvalBody(Cdr(Cdr(syntax)));
}

// --- objects and the special words callable with arrays ---

Value CallObject(Value object, Value args, Value) {
  SelfFrame frame;
  frame.MakeCurrent();
  CurrentSelf = object;
  return EvalBody(args);
}

Value CallObjectWithArray(Value object, Value* array, Value) {
  SelfFrame frame;
  frame.MakeCurrent();
  CurrentSelf = object;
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
  CurrentSelf = receiver;
  return ApplyValue(SelectorValue(selector), array, selector);
}

Value NotApplicableForm(Value, Value, Value form) { RaiseError(kErrNotApplicable, form); }
Value NotApplicable(Value, Value*, Value culprit) { RaiseError(kErrNotApplicable, culprit); }

struct CallTables {
  EvalCall eval[64];
  ApplyCall apply[64];
  CallTables() {
    for (int i = 0; i < 64; i++) {
      eval[i] = NotApplicableForm;
      apply[i] = NotApplicable;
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

const CallTables& Tables() {
  static const CallTables tables;
  return tables;
}

// A function at top level, or one that refers to no outer variable, needs no closure.
Value CloseLambda(Value function) {
  LambdaFrame* lexical = CurrentFrame ? CurrentFrame->lexical : nullptr;
  if (!lexical || lexical == TopFrame || !ReadHeader(function).closure) return function;
  return NewNode(TAG_LEXICAL, FrameDistance(lexical), function);
}

Value EvalVariable(Value variable) {
  Value v = *GetFrameSlot(variable, CurrentFrame);
  if (v == NO_VALUE) RaiseError(kErrUnbound, variable);
  if (IsBindingCell(v)) return DerefBinding(v);
  return v;
}

}  // namespace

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

Value Eval(Value form) {
  switch (GetTag(form)) {
    case TAG_VARIABLE: return EvalVariable(form);
    case TAG_SYMBOL: return GetBoundValue(form);
    case TAG_FUNCTION: return CloseLambda(form);
    case TAG_GAMMA: return CloseGamma(form);
    case TAG_LIST: {
      if (form == NIL) return NIL;
      CheckNativeStack();
      Value op = Eval(Car(form));
      return Tables().eval[GetTag(op) >> 24](op, Cdr(form), form);
    }
    default: return form;
  }
}

Value ApplyValue(Value function, Value* array, Value culprit) {
  CheckNativeStack();
  return Tables().apply[GetTag(function) >> 24](function, array, culprit);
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

Value EvalBody(Value forms) {
  Value result = NO_VALUE;
  for (; forms != NIL; forms = Cdr(forms)) result = Eval(Car(forms));
  return result;
}

void EvalForms(Value forms) {
  for (; forms != NIL; forms = Cdr(forms)) Eval(Car(forms));
}

Value* PushEvaluatedArgs(Value forms) {
  Value* first = reinterpret_cast<Value*>(LispStackTop);
  for (; forms != NIL; forms = Cdr(forms)) {
    Value v = Eval(Car(forms));
    PushLisp(v);
  }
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

Value EvalRestList(Value forms) {
  Value head = NIL, tail = NIL;
  for (; forms != NIL; forms = Cdr(forms)) {
    Value pair = Cons(Eval(Car(forms)), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

void PollIfDue() {
  if (EventLockCount >= 1) return;
  uint32_t now = GetTickCount();
  if (lastPollTick + kPollInterval >= now) return;
  lastPollTick = now;
  PollEvents();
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
};
EvalModule module;
}  // namespace
Module& KernelEvalModule = module;
