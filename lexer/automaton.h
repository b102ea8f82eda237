// The lexer's character automaton: states, transitions, handlers, the token buffer and the run loop.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/cpp_object.h"
#include "kernel/module.h"
#include "kernel/string_streams.h"
#include "kernel/value.h"

// The objects refer to one another only by their language objects, which the owner marks, and
// find the native object at each use (LiveLexerPeer): an object that died or was destroyed by the
// application is then no object, never freed memory.

// The native object behind a language object, or null when it has none (any more).
CppObject* LivePeerOfObject(Value object);
// The same when it is of the kind T.
template <class T>
T* LiveLexerPeer(Value object) {
  CppObject* peer = LivePeerOfObject(object);
  return peer && T::IsKind(*peer) ? static_cast<T*>(peer) : nullptr;
}

// The selectors sent to handlers and the options read when transitions are opened.
struct LexerSymbols {
  Value handleCallback, endOfParse, outcome, move, callback, trigger, charset, predicate;
};
extern LexerSymbols lexerSymbols;

class LexerAutomaton;

// Receives the callbacks and the end of each run.
class AutomatonHandler : public CppObject {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerHandler(); }
  bool IsLexerHandler() const override { return true; }
  void Mark() override;
  virtual void HandleCallback(Value) {}
  virtual void EndOfParse() {}
  // The lexer whose run or set-up names this handler last; callbacks report it.
  void SetLexer(Value lexerObject) { lexer = lexerObject; }

  Value lexer = NIL;
};

// Sends handle-callback and end-of-parse to its language object.
class LexerHandler : public AutomatonHandler {
 public:
  void HandleCallback(Value callback) override;
  void EndOfParse() override;
};

// Collects the characters of the token in progress; a capture makes them the token.
class TokenBuffer : public StringOutputStream {
 public:
  void Mark() override;
  void Capture();

  Value token = NIL;
};

class LexerState : public CppObject {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerState(); }
  bool IsLexerState() const override { return true; }
  void Mark() override;

  Value transitions = NIL;  // language objects of the transitions, tried in this order
};

class LexerTrans : public CppObject {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerTrans(); }
  bool IsLexerTrans() const override { return true; }
  void Mark() override;
  // Reads the options outcome, move and callback, then those of the kind.
  void Open() override;
  // Whether the transition takes the character, looked at (not consumed) on the automaton's stream.
  virtual bool Match(LexerAutomaton&, uint8_t) { return true; }

  void SetOutcome(Value name);
  // The state the outcome names in the automaton, found once and kept while the automaton is the
  // same; NIL when it names none.
  Value Target(LexerAutomaton& automaton);

  Value outcome = NIL;
  int32_t bufferAction = 0;
  Value callback = NIL;
  int32_t move = 0;

 protected:
  virtual void OpenKind() {}

 private:
  Value target_ = NIL;
  uint32_t targetAutomaton_ = 0;  // serial of the automaton the target was found in
};

class LexerTransChar : public LexerTrans {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerTransChar(); }
  bool IsLexerTransChar() const override { return true; }
  bool Match(LexerAutomaton&, uint8_t c) override { return c == trigger; }

  uint8_t trigger = 0;

 protected:
  void OpenKind() override;
};

class LexerTransCharset : public LexerTrans {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerTransCharset(); }
  bool IsLexerTransCharset() const override { return true; }
  void Mark() override;
  // Without a live Charset nothing matches.
  bool Match(LexerAutomaton&, uint8_t c) override;

  Value charset = NIL;  // language object of the Charset

 protected:
  void OpenKind() override;
};

class LexerTransPred : public LexerTrans {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerTransPred(); }
  bool IsLexerTransPred() const override { return true; }
  void Mark() override;
  bool Match(LexerAutomaton&, uint8_t c) override;
  // A primitive of one argument is called directly; any other value through the evaluator; NIL
  // leaves no predicate.
  void SetPredicate(Value predicate);

  Prim1 nativePredicate = nullptr;
  Value function = NIL;

 protected:
  void OpenKind() override;
};

class LexerTransString : public LexerTrans {
 public:
  static bool IsKind(const CppObject& peer) { return peer.IsLexerTransString(); }
  bool IsLexerTransString() const override { return true; }
  // The stream of the running automaton continues with the whole target: it is then left after
  // it, else where it was.
  bool Match(LexerAutomaton& automaton, uint8_t c) override;

  std::string target;

 protected:
  void OpenKind() override;
};

enum class RunFlag : uint8_t { kRunning = 0, kSuspended = 1, kStopped = 2 };

class Lexer;

// The automaton of one lexer, contained in it.
class LexerAutomaton {
 public:
  explicit LexerAutomaton(Lexer& owner);
  LexerAutomaton(const LexerAutomaton&) = delete;
  LexerAutomaton& operator=(const LexerAutomaton&) = delete;

  void Mark();
  Value LexerObject() const;
  // The stream of the last run while it lives, else null.
  CppObject* Stream() const { return LivePeerOfObject(stream); }
  AutomatonHandler* Handler() const { return LiveLexerPeer<AutomatonHandler>(handler); }
  bool Running() const { return runDepth > 0; }
  // The lexer was destroyed during a run: the run ends without touching it again.
  bool Gone() const { return destroyedInRun; }

  Lexer& owner;
  const uint32_t serial;  // tells automata apart for the transitions' cached targets
  Value stream = NIL;     // language object of the stream of the last run
  TokenBuffer tokens;
  Value handler = NIL;
  Value currentState = NIL;
  Value nextState = NIL;
  uint8_t currentCharacter = 0;
  Value states = NIL;
  RunFlag runFlag = RunFlag::kRunning;
  int32_t endPosition = 0;
  int runDepth = 0;
  bool destroyedInRun = false;
};

class Lexer : public CppObject {
 public:
  Lexer() : automaton(*this) {}
  static bool IsKind(const CppObject& peer) { return peer.IsLexer(); }
  bool IsLexer() const override { return true; }
  // During a run the deletion waits for the run to end.
  void Destroy() override;
  void Mark() override;

  LexerAutomaton automaton;
};

// Starts a run over the automaton's stream from start (held within 0 and the length); true when
// it did not end in a failed match. A run that takes a transition again in the same state at the
// same position, not having gone past its furthest position meanwhile, cannot advance: it ends in
// kernel error 71 naming the state, before that transition acts. A callback that moves the stream,
// or gives the run another one, starts that watch afresh.
bool RunAutomaton(LexerAutomaton& automaton, int32_t start, int32_t end);
// Continues a suspended run; inside a run it only lifts the suspension.
void ResumeAutomaton(LexerAutomaton& automaton);
void AddState(LexerAutomaton& automaton, Value stateObject);
// The first state whose name is the very value, or NIL.
Value FindState(LexerAutomaton& automaton, Value name);
Value SetNextState(LexerAutomaton& automaton, Value name);
void AddTrans(LexerState& state, Value transitionObject);
void ApplyBufferAction(LexerAutomaton& automaton, int32_t action);
