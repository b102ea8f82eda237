// The lexer's character automaton: matching, buffer actions and the run loop.
#include "lexer/automaton.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "lexer/charset.h"

LexerSymbols lexerSymbols;

namespace {

constexpr int32_t kCapture = 3;  // the buffer action that makes the collected text the token

uint32_t nextAutomatonSerial = 1;

// Holds the lexer through a run: its language object is pinned, and a deletion asked for
// meanwhile happens when the outermost run ends.
class RunScope {
 public:
  explicit RunScope(LexerAutomaton& automaton) : automaton_(automaton) {
    pin_.Set(automaton.LexerObject());
    automaton.runDepth++;
  }
  ~RunScope() {
    if (--automaton_.runDepth == 0 && automaton_.destroyedInRun) automaton_.owner.Destroy();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  LexerAutomaton& automaton_;
  ValuePin pin_;
};

// Moves by delta, never before the start of the stream.
void MoveWithin(CppObject& stream, int32_t delta) {
  int64_t position = static_cast<int64_t>(stream.GetStreamPos()) + delta;
  stream.SetStreamPos(static_cast<uint32_t>(std::max<int64_t>(position, 0)));
}

bool AtEnd(CppObject& stream, uint32_t position) {
  return stream.EndOfStream() || position >= stream.GetStreamLength();
}

// The language object of the first transition of the state that takes the character, or NIL.
// Predicates may run any code, so the list is walked from its value and each transition looked up.
Value FindTransition(LexerAutomaton& automaton, Value stateObject, uint8_t c) {
  LexerState* state = LiveLexerPeer<LexerState>(stateObject);
  if (!state) return NIL;
  for (Value l = state->transitions; IsPair(l); l = Cdr(l)) {
    Value object = Car(l);
    LexerTrans* transition = LiveLexerPeer<LexerTrans>(object);
    if (transition && transition->Match(automaton, c)) return object;
    if (automaton.Gone()) return NIL;
  }
  return NIL;
}

void SendCallback(LexerAutomaton& automaton, Value callback) {
  if (AutomatonHandler* handler = automaton.Handler()) handler->HandleCallback(callback);
}

void SendEndOfParse(LexerAutomaton& automaton) {
  if (AutomatonHandler* handler = automaton.Handler()) handler->EndOfParse();
}

// The steps of a run since its stream position last went past the furthest it had reached: a
// step taken again there (the same transition of the same state at the same position) repeats a
// cycle that consumes nothing in the end, and the run cannot advance. The step that went further
// is kept apart, so that a run that reads on only overwrites it at each character.
class ProgressWatch {
 public:
  // Forgets every step: a callback moved the stream or gave the run another one, and what was
  // read before says nothing of what comes.
  void Restart() { started_ = false; }
  // False when the step was already taken since the run last went further.
  bool Fresh(Value state, Value transition, uint32_t position) {
    const Step step{state, transition, position};
    if (position > furthest_ || !started_) {
      started_ = true;
      furthest_ = position;
      furthestStep_ = step;
      if (!recent_.empty()) recent_.clear();
      if (!many_.empty()) many_.clear();
      return true;
    }
    if (step == furthestStep_) return false;
    if (!many_.empty()) return many_.insert(step).second;
    if (std::find(recent_.begin(), recent_.end(), step) != recent_.end()) return false;
    recent_.push_back(step);
    if (recent_.size() == kSearchedInLine) many_.insert(recent_.begin(), recent_.end());
    return true;
  }

 private:
  struct Step {
    Value state, transition;
    uint32_t position;
    bool operator==(const Step& o) const {
      return state == o.state && transition == o.transition && position == o.position;
    }
  };
  struct StepHash {
    size_t operator()(const Step& s) const {
      return (static_cast<size_t>(s.state) * 31 + s.transition) * 31 + s.position;
    }
  };
  static constexpr size_t kSearchedInLine = 32;  // past this many steps the record is a hash set

  bool started_ = false;
  uint32_t furthest_ = 0;
  Step furthestStep_{};        // the step that reached the furthest position
  std::vector<Step> recent_;  // the steps after it
  std::unordered_set<Step, StepHash> many_;
};

// Kernel error 71, naming the state (the state's object when it has no name, or no peer since a
// predicate destroyed it).
[[noreturn]] void CannotAdvance(Value stateObject) {
  LexerState* state = LiveLexerPeer<LexerState>(stateObject);
  RaiseError(kErrRunCannotAdvance, state && state->name != NIL ? state->name : stateObject);
}

// The loop proper: false when a character found no transition.
bool RunLoop(LexerAutomaton& automaton) {
  ProgressWatch progress;
  while (automaton.runFlag == RunFlag::kRunning) {
    LexerState* state = LiveLexerPeer<LexerState>(automaton.currentState);
    CppObject* stream = automaton.Stream();
    if (!state || !stream) break;
    const uint32_t position = stream->GetStreamPos();
    if (AtEnd(*stream, position)) break;
    const Value stateObject = automaton.currentState;
    uint8_t c = static_cast<uint8_t>(stream->PeekChar());
    automaton.currentCharacter = c;
    Value transitionObject = FindTransition(automaton, stateObject, c);
    if (automaton.Gone()) return false;
    LexerTrans* transition = LiveLexerPeer<LexerTrans>(transitionObject);
    if (!transition) return false;
    if (!progress.Fresh(stateObject, transitionObject, position)) CannotAdvance(stateObject);
    ApplyBufferAction(automaton, transition->bufferAction);
    Value outcome = transition->outcome;
    int32_t move = transition->move;
    if (transition->callback != NIL) {
      SendCallback(automaton, transition->callback);
      if (automaton.Gone()) return false;
      transition = LiveLexerPeer<LexerTrans>(transitionObject);
      CppObject* after = automaton.Stream();
      if (after != stream || (after && after->GetStreamPos() != position)) progress.Restart();
    }
    if (transition) {
      automaton.currentState = transition->Target(automaton);
      move = transition->move;
    } else {
      automaton.currentState = FindState(automaton, outcome);
    }
    if (CppObject* movedStream = automaton.Stream()) MoveWithin(*movedStream, move);
  }
  CppObject* stream = automaton.Stream();
  if (stream && stream->GetStreamPos() == stream->GetStreamLength()) ApplyBufferAction(automaton, kCapture);
  SendEndOfParse(automaton);
  return true;
}

}  // namespace

CppObject* LivePeerOfObject(Value object) {
  Value peer = GetObjectPeer(object);
  if (GetTag(peer) != TAG_POINTER || PointerTypeOf(peer).Index() != kCppObjectType) return nullptr;
  return CppObjectOf(peer);
}

// --- handlers ---

void AutomatonHandler::Mark() {
  CppObject::Mark();
  MarkValue(lexer);
}

void LexerHandler::HandleCallback(Value callback) {
  Send(boundInstance, lexerSymbols.handleCallback, callback, lexer, END);
}

void LexerHandler::EndOfParse() { Send(boundInstance, lexerSymbols.endOfParse, lexer, END); }

// --- token buffer, states ---

void TokenBuffer::Mark() {
  StringOutputStream::Mark();
  MarkValue(token);
}

void TokenBuffer::Capture() {
  token = GetString();
  Reset();
}

void LexerState::Mark() {
  CppObject::Mark();
  MarkValue(transitions);
}

// --- transitions ---

void LexerTrans::Mark() {
  CppObject::Mark();
  MarkValue(outcome);
  MarkValue(callback);
  MarkValue(target_);
}

void LexerTrans::SetOutcome(Value name) {
  outcome = name;
  target_ = NIL;
  targetAutomaton_ = 0;
}

Value LexerTrans::Target(LexerAutomaton& automaton) {
  if (target_ != NIL && targetAutomaton_ == automaton.serial) return target_;
  target_ = FindState(automaton, outcome);
  targetAutomaton_ = automaton.serial;
  return target_;
}

void LexerTransCharset::Mark() {
  LexerTrans::Mark();
  MarkValue(charset);
}

bool LexerTransCharset::Match(LexerAutomaton&, uint8_t c) {
  Charset* set = LiveLexerPeer<Charset>(charset);
  return set && set->Contains(c);
}

void LexerTransPred::Mark() {
  LexerTrans::Mark();
  MarkValue(function);
}

void LexerTransPred::SetPredicate(Value predicate) {
  function = predicate;
  nativePredicate = GetTag(predicate) == TAG_PRIMITIVE && PrimitiveArity(predicate) == 1
                        ? reinterpret_cast<Prim1>(PrimitiveFunction(predicate))
                        : nullptr;
}

// The call may run any code: nothing of this object is read after it.
bool LexerTransPred::Match(LexerAutomaton&, uint8_t c) {
  if (nativePredicate) return IsTrue(nativePredicate(MakeFixnum(c)));
  if (function == NIL) return false;
  return IsTrue(CallFunction(function, MakeFixnum(c), END));
}

bool LexerTransString::Match(LexerAutomaton& automaton, uint8_t c) {
  CppObject* stream = automaton.Stream();
  if (target.empty() || c != static_cast<uint8_t>(target[0]) || !stream) return false;
  uint32_t start = stream->GetStreamPos();
  stream->SkipChar();
  for (size_t i = 1; i < target.size(); i++) {
    if (stream->EndOfStream() || stream->PeekChar() != static_cast<uint8_t>(target[i])) {
      stream->SetStreamPos(start);
      return false;
    }
    stream->SkipChar();
  }
  return true;
}

// --- automaton ---

LexerAutomaton::LexerAutomaton(Lexer& lexer) : owner(lexer), serial(nextAutomatonSerial++) {}

Value LexerAutomaton::LexerObject() const { return owner.boundInstance; }

void LexerAutomaton::Mark() {
  MarkValue(stream);
  tokens.Mark();
  MarkValue(handler);
  MarkValue(currentState);
  MarkValue(nextState);
  MarkValue(states);
}

void Lexer::Destroy() {
  if (automaton.Running())
    automaton.destroyedInRun = true;
  else
    delete this;
}

void Lexer::Mark() {
  CppObject::Mark();
  automaton.Mark();
}

bool RunAutomaton(LexerAutomaton& automaton, int32_t start, int32_t end) {
  RunScope scope(automaton);
  automaton.endPosition = end;
  automaton.runFlag = RunFlag::kRunning;
  if (AutomatonHandler* handler = automaton.Handler()) handler->SetLexer(automaton.LexerObject());
  automaton.tokens.Reset();
  if (CppObject* stream = automaton.Stream()) {
    uint32_t length = stream->GetStreamLength();
    stream->SetStreamPos(start < 0 ? 0 : std::min(static_cast<uint32_t>(start), length));
  }
  automaton.currentState = Car(automaton.states);
  return RunLoop(automaton);
}

void ResumeAutomaton(LexerAutomaton& automaton) {
  if (automaton.runFlag != RunFlag::kSuspended || !automaton.Handler()) return;
  automaton.runFlag = RunFlag::kRunning;
  if (automaton.Running()) return;
  RunScope scope(automaton);
  RunLoop(automaton);
}

void AddState(LexerAutomaton& automaton, Value stateObject) {
  automaton.states = NConc(automaton.states, Cons(stateObject, NIL));
}

Value FindState(LexerAutomaton& automaton, Value name) {
  for (Value l = automaton.states; IsPair(l); l = Cdr(l)) {
    LexerState* state = LiveLexerPeer<LexerState>(Car(l));
    if (state && state->name == name) return Car(l);
  }
  return NIL;
}

Value SetNextState(LexerAutomaton& automaton, Value name) {
  automaton.nextState = FindState(automaton, name);
  return automaton.nextState;
}

void AddTrans(LexerState& state, Value transitionObject) {
  state.transitions = NConc(state.transitions, Cons(transitionObject, NIL));
}

void ApplyBufferAction(LexerAutomaton& automaton, int32_t action) {
  TokenBuffer& tokens = automaton.tokens;
  switch (action) {
    case 0: break;
    case 1: tokens.WriteChar(automaton.currentCharacter); break;
    case 2: tokens.Reset(); break;
    case kCapture: tokens.Capture(); break;
    default: tokens.WriteChar(static_cast<uint8_t>(action & 0xFF)); break;
  }
}
