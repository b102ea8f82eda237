// The special words and the special forms of the evaluator: forms that do not evaluate all arguments.
#include "kernel/special_forms.h"

#include "kernel/binding.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/pointer_type.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"
#include "kernel/type.h"
#include "kernel/walker.h"

namespace {

// Set by RegisterSpecialForms and matched by identity in cond, case and typecase, so registration
// has to run before any such form is evaluated.
Value elseSymbol;

// In these forms true means anything but NIL: no-value counts as true.
inline bool Holds(Value v) { return v != NIL; }
inline Value Second(Value list) { return Car(Cdr(list)); }

// A part of a form that must be a list (a clause, a binding, the rest of a list of them): kernel
// error 2 naming it when it is another value, before anything reads it as a list.
Value ListPart(Value v) {
  // NIL has to pass this tag test: the binding loops of let, fluid-let and with end when ListPart
  // hands back NIL.
  if (GetTag(v) != TAG_LIST) RaiseError(kErrBadArgument, v);
  return v;
}

// A binding's value form, read from the binding (place value-form); no-value when it has none.
Value BoundValue(Value binding) {
  Value rest = ListPart(Cdr(binding));
  return rest == NIL ? NO_VALUE : Eval(Car(rest));
}

Value Quote(Value, Value args, Value) { return Car(args); }

// The test, mostly a comparison, is read in place when it can be.
Value If(Value, Value args, Value) {
  if (Holds(EvalArgument(Car(args)))) return Eval(Second(args));
  // Everything after the second form belongs to the else part, so (if c a b d) evaluates b and
  // then d when c is NIL.
  return EvalBody(Cdr(Cdr(args)));
}

Value When(Value, Value args, Value) { return Holds(Eval(Car(args))) ? EvalBody(Cdr(args)) : NIL; }

Value Cond(Value, Value args, Value) {
  for (; args != NIL; args = Cdr(args)) {
    Value clause = ListPart(Car(args));
    // The else symbol is recognised before Eval, so it is never looked up as a variable. It stands
    // for T, which is also what a bare (else) clause answers.
    Value test = Car(clause) == elseSymbol ? T : Eval(Car(clause));
    if (!Holds(test)) continue;
    // A clause that is only a test answers the value already in hand, so the test is not evaluated
    // twice: (cond (5)) gives 5.
    return Cdr(clause) == NIL ? test : EvalBody(Cdr(clause));
  }
  return NO_VALUE;
}

// Keys are compared as written, unevaluated. T and else match everything only when they stand
// alone; inside a list they are plain data, so (1 else) matches 1 or the symbol else. NIL is no
// pair and reaches the last line, where it matches a NIL key.
bool CaseKeysMatch(Value keys, Value key) {
  if (IsPair(keys)) {
    for (; IsPair(keys); keys = Cdr(keys))
      if (EqvValue(Car(keys), key)) return true;
    return false;
  }
  return EqvValue(keys, key) || keys == T || keys == elseSymbol;
}

Value Case(Value, Value args, Value) {
  Value key = Eval(Car(args));
  for (Value clauses = Cdr(args); clauses != NIL; clauses = Cdr(clauses)) {
    Value clause = ListPart(Car(clauses));
    if (CaseKeysMatch(Car(clause), key)) return EvalBody(Cdr(clause));
  }
  return NO_VALUE;
}

Value Set(Value, Value args, Value) {
  // The value is computed first; the target goes to AssignTarget as the unevaluated form.
  Value value = Eval(Second(args));
  AssignTarget(Car(args), value);
  return value;
}

Value NewClause(Value, Value, Value form) { return CompileForm(form); }

Value Repeat(Value, Value args, Value) {
  // The count is evaluated and converted once, so a body that changes the variable it came from
  // does not alter the number of passes. A count of 0 skips the body.
  for (uint32_t n = ValueToULong(Eval(Car(args))); n > 0; n--) {
    EvalForms(Cdr(args));
    ClearStackAfterDeepCalls();
  }
  return NO_VALUE;
}

Value Until(Value, Value args, Value) {
  // The body runs at least once, before the first test. A test that yields no-value counts as true
  // and ends the loop, whereas in While it keeps the loop going.
  do {
    PollIfDue();
    EvalForms(Cdr(args));
    ClearStackAfterDeepCalls();
  } while (!Holds(Eval(Car(args))));
  return NO_VALUE;
}

Value While(Value, Value args, Value) {
  while (Holds(Eval(Car(args)))) {
    PollIfDue();
    EvalForms(Cdr(args));
    ClearStackAfterDeepCalls();
  }
  return NO_VALUE;
}

Value Begin(Value, Value args, Value) { return EvalBody(args); }
Value Or(Value, Value args, Value) { return EvalOr(args); }
Value And(Value, Value args, Value) { return EvalAnd(args); }

Value Lambda(Value, Value, Value form) { return CompileForm(form); }
// GetPayload strips the tag CompileForm gave its result, so that another can be put on with a
// plain OR; Gamma does the same before closing over its surroundings.
Value Syntax(Value, Value, Value form) { return TAG_SYNTAX | GetPayload(CompileForm(form)); }
Value Gamma(Value, Value, Value form) { return CloseGamma(TAG_GAMMA | GetPayload(CompileForm(form))); }

// The receiver is evaluated first; NIL answers NIL at once. The arguments are evaluated before
// the receiver becomes the current object; the selector is looked up there, so a method that
// another class owns, or a global function, answers a selector the receiver's class lacks.
Value SendWord(Value, Value args, Value form) {
  PrimitiveFrame frame(NIL);
  Value receiver = Eval(Car(args));
  // Leaving here means the selector and argument forms are not touched, so side effects in the
  // arguments do not happen for a NIL receiver.
  if (receiver == NIL) return NIL;
  Value selector = Second(args);
  Value* array = PushEvaluatedArgs(Cdr(Cdr(args)), form);
  frame.MakeCurrent();
  SelfFrame self;
  self.MakeCurrent();
  SetSelf(receiver);
  return ApplyValue(SelectorValue(selector), array, selector);
}

// Symbols get their saved values back, in binding order, however the form is left.
Value FluidLet(Value, Value args, Value) {
  UnwindProtectFrame frame;
  frame.MakeCurrent();
  Value bound = NIL;  // (symbol . saved value) pairs, newest first
  auto restore = [&bound]() {
    for (Value p = ReverseInPlace(bound); p != NIL; p = Cdr(p)) SetSymbolValue(Car(Car(p)), Cdr(Car(p)));
    bound = NIL;
  };
  try {
    for (Value b = ListPart(Car(args)); b != NIL; b = ListPart(Cdr(b))) {
      Value binding = ListPart(Car(b));
      Value symbol = Car(binding);
      // The old value is read before the value form runs, so a form that itself assigns the symbol
      // does not change what is saved.
      Value old = GetSymbolValue(symbol);
      Value value = BoundValue(binding);
      // The pair is recorded before the symbol changes, so that a failure from here on finds it in
      // the list to restore.
      bound = Cons(Cons(symbol, old), bound);
      SetSymbolValue(symbol, value);
    }
    Value result = EvalBody(Cdr(args));
    restore();
    return result;
  } catch (...) {
    restore();
    throw;
  }
}

Value Let(Value, Value args, Value) {
  // Each binding is assigned before the next value form is evaluated, so later forms see earlier
  // ones: ((a 1) (b (+ a 1))) gives b the value 2. That lets let, let* and letrec share this
  // handler. Unlike FluidLet, it saves and restores nothing itself.
  for (Value b = ListPart(Car(args)); b != NIL; b = ListPart(Cdr(b))) {
    Value binding = ListPart(Car(b));
    AssignTarget(Car(binding), BoundValue(binding));
  }
  return EvalBody(Cdr(args));
}

// From here on the handlers take only the argument list; those for special words above also
// receive the whole form.
Value Unless(Value forms) { return Holds(Eval(Car(forms))) ? NIL : EvalBody(Cdr(forms)); }

Value Prog1(Value forms) {
  Value first = Eval(Car(forms));
  EvalForms(Cdr(forms));
  return first;
}

Value Try(Value forms) {
  Value object = Car(forms);
  // Only a bare symbol is checked for a binding, and then NIL is answered without evaluating it.
  // Any other form is simply evaluated.
  if (GetTag(object) == TAG_SYMBOL && !IsSymbolBound(object)) return NIL;
  Value receiver = Eval(object);
  if (receiver == NIL) return NIL;
  SelfFrame frame;
  frame.MakeCurrent();
  SetSelf(receiver);
  return EvalBody(Cdr(forms));
}

// Rebuilds the template pair by pair, so the quoted original is never written to. Anything that is
// not a pair is returned as it stands.
Value ExpandQuasiquote(Value x) {
  if (!IsPair(x)) return x;
  Value e = Car(x);
  Value rest = Cdr(x);
  Value element = e;
  if (IsPair(e) && Car(e) == formSymbols.unquote) {
    element = Cdr(e) == NIL ? NIL : Eval(Second(e));
  } else if (IsPair(e) && Car(e) == formSymbols.unquoteSplicing) {
    // The rest is expanded before the spliced form is evaluated, so in a template (,@a ,b) b is
    // evaluated before a.
    Value r = ExpandQuasiquote(rest);
    if (Cdr(e) == NIL) return r;
    // NConc links r onto the end of its first list in place; the copy keeps the list the program
    // supplied unchanged. For (1 ,@x 4) with x as (2 3), r is (4), the join gives (2 3 4), and the
    // caller puts 1 in front.
    return NConc(CopyList(Eval(Second(e))), r);
  } else if (IsPair(e)) {
    element = ExpandQuasiquote(e);
  }
  Value tail = ExpandQuasiquote(rest);
  return Cons(element, tail);
}

Value Quasiquote(Value forms) { return ExpandQuasiquote(Car(forms)); }

Value Typecase(Value forms) {
  Value key = Eval(Car(forms));
  for (Value clauses = Cdr(forms); clauses != NIL; clauses = Cdr(clauses)) {
    Value clause = ListPart(Car(clauses));
    Value type = Car(clause);
    // The type is used unevaluated. T has no special meaning here, unlike in case: it goes to
    // IsOfType like any other type.
    if (type == elseSymbol || IsOfType(key, type)) return EvalBody(Cdr(clause));
  }
  return NO_VALUE;
}

// Newest first: objects are sent close, foreign pointers disposed through their type.
void CloseBoundValues(Value values) {
  for (; values != NIL; values = Cdr(values)) {
    Value v = Car(values);
    Value tag = GetTag(v);
    if ((tag == TAG_INSTANCE || tag == TAG_CLASS) && v != ROOT_CLASS) Send(v, CloseSymbol, END);
    else if (tag == TAG_POINTER) PointerTypeOf(v).DisposePointer(v);
  }
}

// The values themselves are remembered, not the variables, so assigning a variable anew in the
// body does not change what gets closed. Closing comes after the body's result is computed, so a
// bound object returned as the result is already closed.
Value With(Value forms) {
  UnwindProtectFrame frame;
  frame.MakeCurrent();
  Value bound = NIL;
  try {
    for (Value b = ListPart(Car(forms)); b != NIL; b = ListPart(Cdr(b))) {
      Value binding = ListPart(Car(b));
      Value value = BoundValue(binding);
      AssignTarget(Car(binding), value);
      bound = Cons(value, bound);
    }
    Value result = EvalBody(Cdr(forms));
    CloseBoundValues(bound);
    return result;
  } catch (...) {
    CloseBoundValues(bound);
    throw;
  }
}

Value Put(Value forms) {
  Value object = Eval(Car(forms));
  // Both forms are evaluated while the caller's object is still current; only the assignment runs
  // with the new one. The name, the second form, is not evaluated.
  Value value = Eval(Car(Cdr(Cdr(forms))));
  SelfFrame frame;
  frame.MakeCurrent();
  SetSelf(object);
  SetSymbolValue(Second(forms), value);
  return value;
}

Value Comment(Value) { return NO_VALUE; }

Value Apply(Value forms) {
  Value function = Eval(Car(forms));
  // The arguments are pushed from this address upwards and ended by END, so evaluating a later one
  // must leave the stack top where it found it.
  Value* array = reinterpret_cast<Value*>(LispStackTop);
  for (Value f = Cdr(forms); f != NIL; f = Cdr(f)) {
    Value v = Eval(Car(f));
    // Only the last argument is spread: (apply f 1 2 (quote (3 4))) pushes 1, 2, 3, 4. A last
    // value that is no pair, such as NIL, adds nothing.
    if (Cdr(f) == NIL) {
      for (; IsPair(v); v = Cdr(v)) PushLisp(Car(v));
    } else {
      PushLisp(v);
    }
  }
  PushLisp(END);
  return ApplyValue(function, array, Car(forms));
}

Value Free(Value forms) {
  Value x = Car(forms);
  // A variable's slot is read directly from the current frame instead of through Eval.
  if (GetTag(x) == TAG_VARIABLE) return Bool(*GetFrameSlot(x, CurrentFrame) == NO_VALUE);
  return Bool(Eval(x) == NO_VALUE);
}

struct WordName {
  const char* name;
  Value word;
};

// A new word needs an entry here, to give its symbol the word as value, and a case in
// SpecialWordHandler, which otherwise answers nullptr for it.
const WordName kSpecialWords[] = {
    {"quote", KW_QUOTE},   {"if", KW_IF},         {"when", KW_WHEN},         {"cond", KW_COND},
    {"set!", KW_SET},      {"new-clause", KW_NEW_CLAUSE}, {"case", KW_CASE}, {"repeat", KW_REPEAT},
    {"until", KW_UNTIL},   {"while", KW_WHILE},   {"begin", KW_BEGIN},       {"or", KW_OR},
    {"and", KW_AND},       {"lambda", KW_LAMBDA}, {"send", KW_SEND},         {"gamma", KW_GAMMA},
    {"syntax", KW_SYNTAX}, {"fluid-let", KW_FLUID_LET}, {"let", KW_LET},     {"let*", KW_LET},
    {"letrec", KW_LET},
};

}  // namespace

// Answers the first true value itself, not T. No-value is true here and stops the search; an empty
// list of forms gives NIL.
Value EvalOr(Value forms) {
  for (; forms != NIL; forms = Cdr(forms)) {
    Value v = Eval(Car(forms));
    if (Holds(v)) return v;
  }
  return NIL;
}

// Starting from T makes (and) true; otherwise the last form's value is the answer, so (and 1 2)
// gives 2.
Value EvalAnd(Value forms) {
  Value v = T;
  for (; forms != NIL; forms = Cdr(forms)) {
    v = Eval(Car(forms));
    if (!Holds(v)) return NIL;
  }
  return v;
}

SpecialWordFunction SpecialWordHandler(Value word) {
  switch (word) {
    case KW_QUOTE: return Quote;
    case KW_IF: return If;
    case KW_WHEN: return When;
    case KW_COND: return Cond;
    case KW_SET: return Set;
    case KW_NEW_CLAUSE: return NewClause;
    case KW_CASE: return Case;
    case KW_REPEAT: return Repeat;
    case KW_UNTIL: return Until;
    case KW_WHILE: return While;
    case KW_BEGIN: return Begin;
    case KW_OR: return Or;
    case KW_AND: return And;
    case KW_LAMBDA: return Lambda;
    case KW_SEND: return SendWord;
    case KW_GAMMA: return Gamma;
    case KW_SYNTAX: return Syntax;
    case KW_FLUID_LET: return FluidLet;
    case KW_LET: return Let;
    default: return nullptr;
  }
}

void RegisterSpecialForms(Module& module) {
  for (const WordName& w : kSpecialWords) InternSymbolValue(w.name, w.word);
  elseSymbol = InternSymbol("else");
  InternSymbol("name");
  module.DefineSpecialForm("unless", Unless);
  module.DefineSpecialForm("prog1", Prog1);
  module.DefineSpecialForm("try", Try);
  module.DefineSpecialForm("quasiquote", Quasiquote);
  module.DefineSpecialForm("typecase", Typecase);
  module.DefineSpecialForm("with", With);
  module.DefineSpecialForm("put!", Put);
  module.DefineSpecialForm("comment", Comment);
  module.DefineSpecialForm("apply", Apply);
  module.DefineSpecialForm("free?", Free);
}
