// Destructuring binding forms (bind, bind-keywords, bind-optionals, bind-properties) and keyword arguments.
#include "kernel/binding.h"

#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"

// Takes lists apart and stores the pieces in frame slots or symbols, then evaluates the remaining
// forms with those assignments in place. The special forms receive their operands unevaluated and
// store each piece through AssignTarget, one at a time, so a default form sees the targets
// assigned before it. GetKeywordArg works apart from them, on an array that ends with END.
Value GetKeywordArg(Value keyword, const Value* array, Value dflt) {
  for (; *array != END; array += 2) {
    // Checked before the key is compared, so the step of two cannot pass END. With k1 1 k2 END,
    // asking for k1 answers 1, but asking for k3 raises the error with k2.
    if (array[1] == END) RaiseError(kErrBadArgument, array[0]);
    if (array[0] == keyword) return array[1];
  }
  return dflt;
}

void AssignTarget(Value target, Value value) {
  if (GetTag(target) == TAG_VARIABLE) *GetFrameSlot(target, CurrentFrame) = value;
  else if (GetTag(target) == TAG_SYMBOL) SetSymbolValue(target, value);
  else RaiseError(kErrBadArgument, target);
}

namespace {

Value Second(Value list) { return Car(Cdr(list)); }

// Walks along the rests by a loop; only nested head patterns recurse.
void BindPattern(Value pattern, Value value) {
  // The pattern decides how far the walk goes: values beyond its end are ignored. (a (b c) . d)
  // against (1 (2 3) 4 5) gives a=1, b=2, c=3 and d=(4 5).
  while (pattern != NIL) {
    if (!IsPair(pattern)) {
      AssignTarget(pattern, value);
      return;
    }
    BindPattern(Car(pattern), Car(value));
    pattern = Cdr(pattern);
    value = Cdr(value);
  }
}

struct Option {
  Value target;
  Value dflt;  // a form; NIL without one
};

Option ReadOption(Value option) {
  if (IsPair(option)) return Option{Car(option), Second(option)};
  return Option{option, NIL};
}

const char* TargetName(Value target) {
  if (GetTag(target) == TAG_VARIABLE) return SymbolName(Cdr(target));
  if (GetTag(target) == TAG_SYMBOL) return SymbolName(target);
  RaiseError(kErrBadArgument, target);
}

// A key matches when its name without the leading character is the name.
Value FindKeywordValue(const char* name, Value list) {
  for (; list != NIL; list = Cdr(Cdr(list))) {
    if (Cdr(list) == NIL) RaiseError(kErrBadArgument, list);
    Value key = Car(list);
    // An empty name is ruled out first, since skipping its leading character would read past the
    // terminator. The first matching key wins.
    if (GetTag(key) == TAG_SYMBOL && SymbolName(key)[0] && strcmp(SymbolName(key) + 1, name) == 0)
      return Second(list);
  }
  // Distinct from NIL, so a key given with NIL keeps that value and its default is not evaluated.
  return NO_VALUE;
}

}  // namespace

// --- primitives ---

static Value PrimBind(Value forms) {
  BindPattern(Car(forms), Eval(Second(forms)));
  return EvalBody(Cdr(Cdr(forms)));
}

static Value PrimBindKeywords(Value forms) {
  Value list = Eval(Second(forms));
  for (Value options = Car(forms); options != NIL; options = Cdr(options)) {
    Option s = ReadOption(Car(options));
    Value value = FindKeywordValue(TargetName(s.target), list);
    if (value == NO_VALUE) value = Eval(s.dflt);
    AssignTarget(s.target, value);
  }
  return EvalBody(Cdr(Cdr(forms)));
}

static Value PrimBindOptionals(Value forms) {
  Value list = Eval(Second(forms));
  for (Value options = Car(forms); options != NIL; options = Cdr(options)) {
    Option s = ReadOption(Car(options));
    Value value;
    // The end of the list selects the default, not a NIL element. Options ((a 1) (b 2)) with the
    // list (5) give a=5 and b=2.
    if (list == NIL) {
      value = Eval(s.dflt);
    } else {
      value = Car(list);
      list = Cdr(list);
    }
    AssignTarget(s.target, value);
  }
  return EvalBody(Cdr(Cdr(forms)));
}

// Each variable receives the property of its name for the current object.
static Value PrimBindProperties(Value forms) {
  for (Value targets = Car(forms); IsPair(targets); targets = Cdr(targets)) {
    Value target = Car(targets);
    Value name = GetTag(target) == TAG_VARIABLE ? Cdr(target) : target;
    if (GetTag(name) != TAG_SYMBOL) RaiseError(kErrBadArgument, target);
    AssignTarget(target, SearchObjectProperty(CurrentSelf, name));
  }
  // No value form follows the targets here, so the body starts one form earlier than in the other
  // binding forms.
  return EvalBody(Cdr(forms));
}

// --- module ---

namespace {
class BindingModule : public Module {
 public:
  BindingModule() : Module("Kernel/Binding") {}
  void Init() override {
    Module::Init();
    DefineSpecialForm("bind", PrimBind);
    DefineSpecialForm("bind-keywords", PrimBindKeywords);
    DefineSpecialForm("bind-optionals", PrimBindOptionals);
    DefineSpecialForm("bind-properties", PrimBindProperties);
  }
};
BindingModule module;
}  // namespace
// The object is local to this file; this reference gives it a name that other files can link to.
Module& KernelBindingModule = module;
