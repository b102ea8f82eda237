// The logic engine: predicates made of clauses, queries solved depth first, left to right, with a cut.
#include "kernel/prolog.h"

#include <vector>

#include "kernel/clause_index.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/printer.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"
#include "kernel/type_printer.h"

namespace {


Value cutSymbol = NIL;

// What a query needs when it succeeds: where its bindings begin on the trail, where its own
// frames begin on the LispStack, and the end of the slots of the enclosing query's clause (null
// without one), whose slots it binds are recorded again on the enclosing query's trail.
struct QueryState {
  uint32_t* trailStart;
  uint32_t* stackStart;
  uint32_t* outerSlotsEnd;
  std::vector<uint32_t> outerBindings;
};

// The end of the slots of the innermost clause being tried; null while no query runs.
uint32_t* clauseSlotsEnd = nullptr;

class ClauseSlotsScope {
 public:
  ClauseSlotsScope() : saved_(clauseSlotsEnd) { clauseSlotsEnd = LispStackTop; }
  ~ClauseSlotsScope() { clauseSlotsEnd = saved_; }
  ClauseSlotsScope(const ClauseSlotsScope&) = delete;
  ClauseSlotsScope& operator=(const ClauseSlotsScope&) = delete;

 private:
  uint32_t* saved_;
};

// The continuation of the solver: a goal, the goals after it in its conjunction, the frame of
// their variables and what follows the conjunction.
struct GoalRecord {
  Value goal;
  Value rest;
  LambdaFrame* frame;
  const GoalRecord* next;  // null for the success record
  QueryState* query;       // the success record's query
};

// What solving a goal and its continuation came to. A cut followed by a failure commits its
// clause: kCut returns, carrying the frame of the clause holding the cut, through the goals and
// clauses between, which try nothing more, to that clause, whose predicate then fails. Every exit
// of the solver returns; only errors and the language's throws unwind it as exceptions.
enum class Status : uint8_t { kFailed, kSolved, kCut };
struct Outcome {
  Status status;
  const LambdaFrame* clause;  // kCut: the frame of the clause committed
};
constexpr Outcome kFailed{Status::kFailed, nullptr};
constexpr Outcome kSolved{Status::kSolved, nullptr};

Outcome Solve(const GoalRecord& record);

Value ClauseList(Value predicate) { return TAG_LIST | GetPayload(predicate); }

int32_t ClauseVariableCount(Value clause) {
  Value count = FirstOf(clause);
  if (!IsFixnum(count) || GetFixnum(count) < 0) RaiseError(kErrBadArgument, clause);
  return GetFixnum(count);
}

// Slots bound by the query that outlive it get copies of what their cells name, since the frames
// of those terms go when the query ends. The slots of an enclosing query's clauses are kept to be
// recorded again on its trail, so that its backtracking undoes them.
void ResolveBindings(QueryState& query) {
  for (uint32_t* entry = TrailTop; entry < query.trailStart; entry++) {
    uint32_t* slot = SlotAt(*entry);
    if (slot >= query.stackStart) continue;
    if (IsBindingCell(*slot)) {
      Value value = DerefBinding(*slot);
      *slot = value;
    }
    if (query.outerSlotsEnd && slot < query.outerSlotsEnd) query.outerBindings.push_back(*entry);
  }
}

// Variable references are passed unevaluated, other arguments evaluated; then the final tail
// (NIL, or a dotted tail as it stands) and END.
Value* EvalGoalArgs(Value forms) {
  Value* first = reinterpret_cast<Value*>(LispStackTop);
  for (; IsPair(forms); forms = Cdr(forms)) {
    Value form = Car(forms);
    Value argument = GetTag(form) == TAG_VARIABLE ? form : Eval(form);
    PushLisp(argument);
  }
  PushLisp(forms);
  PushLisp(END);
  return first;
}

// The frame in which a goal's arguments are evaluated: a logic frame whose lexical frame is the
// goal's. Bindings made under it stay when a solution has been found; otherwise they are undone,
// those that a question asked inside an evaluated goal or an argument made among them.
class GoalFrame {
 public:
  explicit GoalFrame(const GoalRecord& record) {
    frame_.lexical = record.frame;
    frame_.base = nullptr;
    frame_.savedTrail = TrailTop;
    frame_.MakeCurrent();
  }
  Outcome Ends(Outcome outcome) {
    if (outcome.status == Status::kSolved) bindings_.Keep();
    return outcome;
  }

 private:
  LogicFrame frame_;
  TrailScope bindings_;
};

// The head's arguments meet the goal's one by one; the head's final tail (NIL or a rest
// variable) meets the goal's final tail, so heads and goals of different lengths do not match.
bool MatchHead(Value head, const Value* args, LambdaFrame* clauseFrame, LambdaFrame* goalFrame) {
  for (; args[1] != END && IsPair(head); head = Cdr(head), args++)
    if (!Unify(Car(head), clauseFrame, *args, goalFrame)) return false;
  return args[1] == END && Unify(head, clauseFrame, *args, goalFrame);
}

// Bindings made while the clause is tried stay when a solution is found; otherwise they are
// undone. A cut of this clause's body that met failure ends here, as the clause's commitment.
Outcome TryClause(Value clause, const Value* args, const GoalRecord& continuation, LambdaFrame* goalFrame) {
  int32_t count = ClauseVariableCount(clause);
  Value head = RestOf(FirstOf(RestOf(clause)));
  Value body = RestOf(RestOf(clause));
  LogicFrame frame;
  frame.savedTrail = TrailTop;
  TrailScope bindings;
  for (int32_t i = 0; i < count; i++) PushLisp(NO_VALUE);
  frame.MakeCurrent();
  ClauseSlotsScope slots;
  if (!MatchHead(head, args, &frame, goalFrame)) return kFailed;
  Outcome outcome = IsPair(body) ? Solve(GoalRecord{Car(body), Cdr(body), &frame, &continuation, nullptr})
                                 : Solve(continuation);
  if (outcome.status == Status::kSolved) bindings.Keep();
  if (outcome.status == Status::kCut && outcome.clause == &frame) outcome.clause = nullptr;
  return outcome;
}

// The clauses are tried in order until one gives a solution or commits by a cut.
Outcome SolvePredicateGoal(const GoalRecord& record, Value predicate, const GoalRecord& continuation) {
  GoalFrame frame(record);
  Value* args = EvalGoalArgs(RestOf(record.goal));
  ClauseCandidates candidates(predicate, args, record.frame);
  for (Value clause = candidates.Next(); clause != NIL; clause = candidates.Next()) {
    Outcome outcome = TryClause(clause, args, continuation, record.frame);
    if (outcome.status == Status::kSolved) return frame.Ends(outcome);
    if (outcome.status == Status::kCut) return frame.Ends(outcome.clause ? outcome : kFailed);
  }
  return frame.Ends(kFailed);
}

Outcome SolveEvaluatedGoal(const GoalRecord& record, const GoalRecord& continuation) {
  GoalFrame frame(record);
  return frame.Ends(Eval(record.goal) != NIL ? Solve(continuation) : kFailed);
}

// A failure after the cut commits the cut's clause, unless a later cut already committed one.
Outcome SolveCut(const GoalRecord& record, const GoalRecord& continuation) {
  Outcome outcome = Solve(continuation);
  return outcome.status == Status::kFailed ? Outcome{Status::kCut, record.frame} : outcome;
}

Outcome Solve(const GoalRecord& record) {
  PollIfDue();
  CheckNativeStack();
  if (!record.next) {
    ResolveBindings(*record.query);
    return kSolved;
  }
  GoalRecord following{FirstOf(record.rest), RestOf(record.rest), record.frame, record.next, nullptr};
  const GoalRecord& continuation = IsPair(record.rest) ? following : *record.next;
  Value op = FirstOf(record.goal);
  if (op == cutSymbol) return SolveCut(record, continuation);
  Value value = GetTag(op) == TAG_SYMBOL ? GetSymbolValue(op) : NIL;
  if (GetTag(value) == TAG_PREDICATE) return SolvePredicateGoal(record, value, continuation);
  return SolveEvaluatedGoal(record, continuation);
}

// definition: ((name . head arguments) body ...). The clause is compiled as a new-clause form,
// whose head then takes the predicate's name, and appended to the predicate's clauses.
Value DefineClause(Value definition) {
  Value head = FirstOf(definition);
  Value name = FirstOf(head);
  Value clause = Eval(Cons(formSymbols.newClause, Cons(RestOf(head), RestOf(definition))));
  if (!IsPair(RestOf(clause)) || !IsPair(FirstOf(RestOf(clause)))) RaiseError(kErrBadArgument, definition);
  SetCar(FirstOf(RestOf(clause)), name);
  DeclareSelector(CurrentSelf, name, false);
  if (CurrentSelf != ROOT_CLASS) RaiseError(kErrObjectIsCurrent, NIL);
  Value value = GetSymbolValue(name);
  Value clauses = GetTag(value) == TAG_PREDICATE ? ClauseList(value) : NIL;
  clauses = AppendClause(clauses, clause);
  SetSymbolValue(name, TAG_PREDICATE | GetPayload(clauses));
  return name;
}

// The name in the head of the first clause.
class PredicatePrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    PrintCString("#<predicate ");
    PrintValue(FirstOf(FirstOf(RestOf(FirstOf(ClauseList(v))))));
    PrintCString(">");
  }
};

PredicatePrinter predicatePrinter;

}  // namespace

// --- native operations ---

Value CallPredicate(Value predicate, Value, Value form) {
  LambdaFrame* frame = CurrentFrame->lexical;
  // Bindings of the question's variables name its frame by distance until the frame ends.
  if (frame) CaptureFrame(frame);
  QueryState query{TrailTop, LispStackTop, clauseSlotsEnd, {}};
  GoalRecord success{form, NIL, frame, nullptr, &query};
  GoalRecord start{form, NIL, frame, &success, nullptr};
  PollIfDue();
  if (SolvePredicateGoal(start, predicate, success).status != Status::kSolved) return NIL;
  for (uint32_t index : query.outerBindings) PushTrail(SlotAt(index));
  return T;
}

// --- primitives ---

static Value PrimDefclause(Value forms) { return DefineClause(forms); }

static Value PrimAsserte(Value definition) { return DefineClause(definition); }

static Value PrimIsClause(Value v) { return Bool(GetTag(v) == TAG_PREDICATE); }

static Value PrimIsLogvar(Value v) { return Bool(GetTag(v) == TAG_VARIABLE); }

// t when the variable's bindings end at an unbound slot.
static Value PrimFree(Value forms) {
  Value variable = FirstOf(forms);
  if (GetTag(variable) != TAG_VARIABLE) return NIL;
  uint32_t cells = 0;
  return Bool(Deref(variable, CurrentFrame->lexical, &cells).slot != nullptr);
}

// --- module ---

namespace {
class PrologModule : public Module {
 public:
  PrologModule() : Module("Kernel/Prolog") {}
  void Init() override {
    Module::Init();
    cutSymbol = InternSymbol("cut");
    SetTypePrinter(TAG_PREDICATE, &predicatePrinter);
    DefineSpecialForm("defclause", PrimDefclause);
    DefinePrimitive1("asserte", PrimAsserte);
    DefinePrimitive1("clause?", PrimIsClause);
    DefinePrimitive1("logvar?", PrimIsLogvar);
    DefineSpecialForm("free", PrimFree);
  }
  void MarkRoots() override { MarkClauseIndexesInUse(); }
};
PrologModule module;
}  // namespace
Module& KernelPrologModule = module;
