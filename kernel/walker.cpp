// The code walker: compiles lambda, syntax, gamma and clause forms, giving variables their slots.
#include "kernel/walker.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"

// Compiles a form by walking it once and writing variable addresses and nested functions into its
// own cells. CompileForm starts the walk; WalkForm sends pairs to WalkCompound, which picks a
// compiler for the special heads and leaves other lists to WalkList. The environment is passed
// along and comes back longer as new variables turn up, while entries made inside a nested
// function or clause are dropped. Init must have interned the symbols before a form is compiled,
// as heads are compared by identity.
FormSymbols formSymbols;

namespace {

Value syntaxSymbol, gammaSymbol;

// A walk gives either the environment, a list of (symbol . (depth . index)) newest first, or a
// compiled value that replaces the form walked.
struct WalkResult {
  Value value;
  bool compiled;
};

Value NewEntry(Value symbol, int depth, int index) {
  return Cons(symbol, Cons(MakeFixnum(depth), MakeFixnum(index)));
}
int EntryDepth(Value entry) { return GetFixnum(Car(Cdr(entry))); }
int EntryIndex(Value entry) { return GetFixnum(Cdr(Cdr(entry))); }
Value VariableSymbol(Value variable) { return Cdr(variable); }

// The newest entry is enough, since slots at a depth are given in rising order and entries of
// inner scopes are already dropped. If it has depth 1 and index 2, the next slot at depth 1 is 3,
// while a scope just opened at depth 2 starts from 0.
int NextSlotIndex(int depth, Value environment) {
  if (environment == NIL) return 0;
  Value newest = Car(environment);
  return EntryDepth(newest) == depth ? EntryIndex(newest) + 1 : 0;
}

// The value is the payload of an ordinary pair under another tag, laid out as (header head .
// body).
Value MakeCompiled(Value tag, uint32_t header, Value head, Value body) {
  return tag | GetPayload(Cons(MakeFixnum(static_cast<int32_t>(header)), Cons(head, body)));
}

// A compiled clause is a plain pair and fails this test: nested in another form, the clause keeps
// its place with the addresses set inside it, and its slot count is dropped.
bool ReplacesElement(const WalkResult& r) {
  Value tag = GetTag(r.value);
  return r.compiled && (tag == TAG_FUNCTION || tag == TAG_SYNTAX || tag == TAG_GAMMA);
}

// One compilation of a form: the walk and what it learns on its way.
class FormWalk {
 public:
  WalkResult WalkForm(Value form, int depth, Value environment, bool resolving);

 private:
  Value ResolveVariable(Value variable, int depth, Value environment);
  WalkResult CompileLambda(Value form, int depth, Value environment, Value tag);
  WalkResult CompileGamma(Value form, int depth, Value environment, Value tag);
  WalkResult CompileClause(Value form, int depth, Value environment);
  WalkResult WalkCompound(Value list, int depth, Value environment, bool resolving);
  Value WalkList(Value list, int depth, Value environment, bool resolving);

  // The greatest relative depth of a variable met inside the function being compiled.
  int maxFreeDepth_ = 0;
};

Value FormWalk::ResolveVariable(Value variable, int depth, Value environment) {
  Value entry = Assq(VariableSymbol(variable), environment);
  // A name met for the first time becomes a local of the current scope and takes its next slot.
  if (entry == NIL) {
    int index = NextSlotIndex(depth, environment);
    SetVariableAddress(variable, 0, index);
    return Cons(NewEntry(VariableSymbol(variable), depth, index), environment);
  }
  // A variable bound at depth 0 and used at depth 2 gets relative depth 2. Assq finds the newest
  // entry, so an inner binding hides an outer one of the same name.
  int relative = depth - EntryDepth(entry);
  if (relative > maxFreeDepth_) maxFreeDepth_ = relative;
  SetVariableAddress(variable, relative, EntryIndex(entry));
  return environment;
}

struct Parameters {
  Value environment;
  int required;
  int rest;
};

// A bare variable in place of a pair is the rest parameter: (x y . r) gives required 2, rest 1 and
// slots 0, 1 and 2. The counter belongs to the caller, so that CompileGamma can number its
// captures after the parameters.
Parameters BindParameters(Value environment, int depth, Value list, int& counter) {
  Parameters p{environment, 0, 0};
  while (list != NIL) {
    Value variable;
    if (GetTag(list) == TAG_VARIABLE) {
      variable = list;
      p.rest = 1;
    } else {
      variable = Car(list);
      p.required++;
    }
    if (GetTag(variable) != TAG_VARIABLE) RaiseError(kErrBadArgument, variable);
    SetVariableAddress(variable, 0, counter);
    p.environment = Cons(NewEntry(VariableSymbol(variable), depth, counter), p.environment);
    counter++;
    if (p.rest) break;
    list = Cdr(list);
  }
  return p;
}

WalkResult FormWalk::CompileLambda(Value form, int depth, Value environment, Value tag) {
  int saved = maxFreeDepth_;
  maxFreeDepth_ = 0;
  int counter = 0;
  Value parameters = Car(Cdr(form));
  Parameters p = BindParameters(environment, depth + 1, parameters, counter);
  Value body = Cdr(Cdr(form));
  Value env = WalkList(body, depth + 1, p.environment, true);
  int locals = NextSlotIndex(depth + 1, env) - p.required - p.rest;
  // Required count from bit 18, outer-reference flag in bit 17, rest flag in bit 16, locals in the
  // low nine bits. Two required parameters, a rest, three locals and no outer reference give
  // 524288 + 65536 + 3 = 589827.
  uint32_t header = p.required << 18 | (maxFreeDepth_ ? 1u << 17 : 0) | p.rest << 16 | (locals & 0x1FF);
  // Seen from the enclosing function each distance is one less: depth 2 here counts as 1 there,
  // and depth 1 is that function's own variable, counting 0.
  int inner = maxFreeDepth_ - 1;
  maxFreeDepth_ = saved > inner ? saved : inner;
  return {MakeCompiled(tag, header, Cons(Car(form), parameters), body), true};
}

// Capture entries are walked in the enclosing scope; they may only name variables it knows.
WalkResult FormWalk::CompileGamma(Value form, int depth, Value environment, Value tag) {
  Value parameters = Nth(form, 1);
  Value captures = Nth(form, 2);
  Value body = NthCdr(form, 3);
  int saved = maxFreeDepth_;
  for (Value c = captures; c != NIL; c = Cdr(c)) {
    Value entry = Car(c);
    WalkResult r = GetTag(entry) == TAG_VARIABLE ? WalkResult{ResolveVariable(entry, depth, environment), false}
                                                 : WalkForm(Car(Cdr(entry)), depth, environment, true);
    // An unknown variable would have lengthened the environment, so a changed environment means
    // the capture names something unbound. A form that compiles to a function or clause is refused
    // as well.
    if (r.compiled || r.value != environment) RaiseError(kErrBadArgument, captures);
  }
  int counter = 0;
  // The body starts from an empty environment at depth 0, so an outer name that is not captured
  // becomes a local there. Slots run parameters, captures, locals.
  Parameters p = BindParameters(NIL, 0, parameters, counter);
  Value env = p.environment;
  int captureCount = 0;
  for (Value c = captures; c != NIL; c = Cdr(c), captureCount++) {
    Value entry = Car(c);
    Value name = GetTag(entry) == TAG_VARIABLE ? entry : Car(entry);
    if (GetTag(name) == TAG_VARIABLE) name = VariableSymbol(name);
    env = Cons(NewEntry(name, 0, counter++), env);
  }
  env = WalkList(body, 0, env, true);
  maxFreeDepth_ = saved;
  int locals = NextSlotIndex(0, env) - p.required - p.rest - captureCount;
  // One required parameter, two captures and three locals give 262144 + 1024 + 3 = 263171.
  uint32_t header = p.required << 18 | p.rest << 16 | (captureCount & 0x7F) << 9 | (locals & 0x1FF);
  return {MakeCompiled(tag, header, Cons(Car(form), Cons(parameters, captures)), body), true};
}

WalkResult FormWalk::CompileClause(Value form, int depth, Value environment) {
  Value clause = Cdr(form);
  Value env = WalkList(clause, depth + 1, environment, true);
  // Variables of head and body share one run of slots; names already bound outside keep their
  // outer address and are not counted.
  int count = NextSlotIndex(depth + 1, env);
  return {Cons(MakeFixnum(count), Cons(Cons(Car(form), Car(clause)), Cdr(clause))), true};
}

WalkResult FormWalk::WalkCompound(Value list, int depth, Value environment, bool resolving) {
  Value head = Car(list);
  if (resolving) {
    if (head == formSymbols.lambda) return CompileLambda(list, depth, environment, TAG_FUNCTION);
    if (head == syntaxSymbol) return CompileLambda(list, depth, environment, TAG_SYNTAX);
    if (head == gammaSymbol) return CompileGamma(list, depth, environment, TAG_GAMMA);
    if (head == formSymbols.newClause) return CompileClause(list, depth, environment);
    // Quoted data is not walked, so variables in it keep the address they had.
    if (head == formSymbols.quote) return {environment, false};
  }
  return {WalkList(list, depth, environment, resolving), false};
}

// Elements are walked in order; a nested function replaces its form in place and drops its
// entries. Inside a quasiquote template only what follows unquote or unquote-splicing resolves.
Value FormWalk::WalkList(Value list, int depth, Value environment, bool resolving) {
  if (Car(list) == formSymbols.quasiquote) resolving = false;
  Value p = list;
  for (; IsPair(p); p = Cdr(p)) {
    Value element = Car(p);
    // The flag is this call's own copy, so the enclosing template stays unresolved. An unquote in
    // tail position works too, since (a . (unquote x)) is the list (a unquote x).
    if (!resolving && (element == formSymbols.unquote || element == formSymbols.unquoteSplicing)) resolving = true;
    WalkResult r = WalkForm(element, depth, environment, resolving);
    if (ReplacesElement(r)) SetCar(p, r.value);
    else if (!r.compiled) environment = r.value;
  }
  if (p != NIL) {
    WalkResult r = WalkForm(p, depth, environment, resolving);
    if (!r.compiled) environment = r.value;
  }
  return environment;
}

WalkResult FormWalk::WalkForm(Value form, int depth, Value environment, bool resolving) {
  if (GetTag(form) == TAG_VARIABLE) return {resolving ? ResolveVariable(form, depth, environment) : environment, false};
  if (IsPair(form)) return WalkCompound(form, depth, environment, resolving);
  return {environment, false};
}

}  // namespace

// Walking a form again mostly finds the same address: only a change counts as a change of code.
void SetVariableAddress(Value variable, int depth, int index) {
  Node* n = NodeOf(variable);
  // Depth goes in bits 16 to 23 and the index in the low 16, so depth 1 with index 2 contributes
  // 65538. The permanent bit is carried over from the old word.
  uint32_t word = (n->first & kPermanentBit) | TAG_INTEGER | (static_cast<uint32_t>(depth & 0xFF) << 16) |
                  (static_cast<uint32_t>(index) & 0xFFFF);
  if (word == n->first) return;
  if (IsCodeNode(variable)) NoteCodeNodeWrite();
  n->first = word;
}

Value CompileForm(Value form) {
  WalkResult r = FormWalk().WalkForm(form, 0, NIL, true);
  // A form that is itself no function or clause comes back as the same object, with any addresses
  // and nested functions already written into it.
  return r.compiled ? r.value : form;
}

// --- module ---

namespace {
class WalkerModule : public Module {
 public:
  WalkerModule() : Module("Kernel/Walker") {}
  void Init() override {
    Module::Init();
    formSymbols.lambda = InternSymbol("lambda");
    syntaxSymbol = InternSymbol("syntax");
    gammaSymbol = InternSymbol("gamma");
    formSymbols.newClause = InternSymbol("new-clause");
    formSymbols.quote = InternSymbol("quote");
    formSymbols.quasiquote = InternSymbol("quasiquote");
    formSymbols.unquote = InternSymbol("unquote");
    formSymbols.unquoteSplicing = InternSymbol("unquote-splicing");
    InternSymbol("syntax-gamma");
  }
};
WalkerModule module;
}  // namespace
Module& KernelWalkerModule = module;
