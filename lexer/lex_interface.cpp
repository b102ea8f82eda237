// The lexer's language interface: its classes, their methods and options, and two text primitives.
#include "lexer/lex_interface.h"

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "lexer/automaton.h"
#include "lexer/charset.h"

namespace {

// Binds the lexer's C++ objects to language classes. Methods find the receiver's peer by its kind,
// check their arguments, then read or write a field or hand over to the automaton. Transitions can
// also be configured by options when opened: the shared ones are read first, then OpenKind reads
// those of the kind. At start-up the module interns the symbols, defines the classes and attaches
// the methods, in that order, since each step uses the one before.
constexpr int32_t kWholeStream = 2147483647;  // the end of a run given no end

LexerAutomaton& SelfAutomaton() { return SelfOfKind<Lexer>()->automaton; }

// A small integer's payload, sign-extended; kernel error 2 for anything else.
int32_t SmallInteger(Value v) {
  if (!IsFixnum(v)) RaiseError(kErrBadArgument, v);
  return GetFixnum(v);
}

// Only the low 8 bits count, so signed and unsigned codes of one character agree: -56 and 200 both
// give 200, and 256 gives 0.
uint8_t CharacterCode(Value v) { return static_cast<uint8_t>(ValueToLong(v) & 0xFF); }

// A line feed is not white here, so line breaks survive normalising and also end a run of whites.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// --- options read when transitions are opened ---

// An option of the object, NIL when it has none.
static Value Option(CppObject& object, Value symbol) {
  // An option explicitly set to NIL therefore reads the same as one that is absent.
  Value v = object.SearchProperty(symbol);
  return v == NO_VALUE ? NIL : v;
}

void LexerTrans::Open() {
  // The base opens first, and OpenKind comes last, so a kind's own options are read after the
  // shared ones are in place.
  CppObject::Open();
  Value outcomeOption = Option(*this, lexerSymbols.outcome);
  // An absent outcome or move leaves the member's present value, whereas the callback below is
  // assigned in either case and becomes NIL when absent.
  if (outcomeOption != NIL) SetOutcome(outcomeOption);
  Value moveOption = Option(*this, lexerSymbols.move);
  if (moveOption != NIL) move = SmallInteger(moveOption);
  callback = Option(*this, lexerSymbols.callback);
  OpenKind();
}

void LexerTransChar::OpenKind() {
  Value option = Option(*this, lexerSymbols.trigger);
  if (option != NIL) trigger = CharacterCode(option);
}

void LexerTransCharset::OpenKind() {
  Value option = Option(*this, lexerSymbols.charset);
  if (option == NIL) return;
  // The option names the set by a symbol, unlike set-charset-internal, which takes the object
  // itself. The symbol is resolved once, here, so giving it another value later does not change
  // this transition.
  if (GetTag(option) != TAG_SYMBOL) RaiseError(kErrBadArgument, option);
  Value set = GetSymbolValue(option);
  // Called for its kind check alone; the transition keeps the language value, not the peer
  // pointer.
  PeerOfKind<Charset>(set);
  charset = set;
}

// The option is passed on even when it is NIL, so SetPredicate also has to deal with a transition
// opened without a predicate.
void LexerTransPred::OpenKind() { SetPredicate(Option(*this, lexerSymbols.predicate)); }

void LexerTransString::OpenKind() {
  Value option = Option(*this, TargetStringSlot);
  if (option == NIL) return;
  StringArgument(option);
  // The characters are copied by length, so the transition does not depend on the language string
  // afterwards.
  target.assign(StringText(option), StringLength(option));
}

// --- native operations ---

Value NormaliseWhites(Value string) {
  StringArgument(string);
  uint32_t length = StringLength(string);
  // The input's length is room enough for the characters: a blank is written only in place of at
  // least one white that was skipped.
  ReserveTempBuffer(length);
  const char* text = StringText(string);
  char* out = reinterpret_cast<char*>(TempString);
  uint32_t n = 0;
  uint32_t whites = 0;  // the run of whites since the last other character
  bool changed = false;
  for (uint32_t i = 0; i < length; i++) {
    char c = text[i];
    if (IsWhite(c)) {
      // A single blank after another character may stay, so it alone is no change. A second white
      // in a run, a white at the start, or a tab or carriage return is one. For "a b" the flag
      // stays false; for "a\tb" the tab sets it.
      if (whites > 0 || n == 0 || c != ' ') changed = true;
      whites++;
      continue;
    }
    // The blank is held back until another character follows, so runs at the start (n is 0) and at
    // the end write nothing. With " a\t b ", 'a' is written bare, 'b' brings one blank for the two
    // whites before it, and the last blank is dropped, giving "a b".
    if (whites > 0 && n > 0) out[n++] = ' ';
    whites = 0;
    out[n++] = c;
  }
  // A run still open here reaches the end of the string; the loop could not tell that a lone last
  // blank had to go.
  if (whites > 0) changed = true;
  // An empty string comes back itself, while one made only of whites gives a new empty string.
  if (!changed) return string;
  out[n] = 0;
  return NewString(out);
}

// --- primitives ---

static Value PrimNormaliseWhites(Value string) { return NormaliseWhites(string); }
static Value PrimNotAlphaChar(Value code) { return Bool(!IsAlphaNum(CharacterCode(code))); }

// --- Lexer methods ---

static Value MethodSetHandler(Value handlerObject) {
  LexerAutomaton& automaton = SelfAutomaton();
  // The link runs both ways: the handler is told its lexer, and the lexer keeps the handler as a
  // language value. The kind check comes first, so a wrong argument leaves the lexer's handler as
  // it was.
  PeerOfKind<AutomatonHandler>(handlerObject)->SetLexer(CurrentSelf);
  automaton.handler = handlerObject;
  return NO_VALUE;
}

static Value MethodGetHandler() { return SelfAutomaton().handler; }
static Value MethodGetToken() { return SelfAutomaton().tokens.token; }

static Value MethodRunAutomaton(Value stream, Value start, Value end) {
  // Both positions are converted before the automaton is touched, so a bad argument leaves the
  // previous run's stream in place.
  int32_t from = start == NIL ? 0 : ValueToLong(start);
  int32_t to = end == NIL ? kWholeStream : ValueToLong(end);
  // Called for its check on the argument; the result is not needed, as the automaton stores the
  // language value.
  GetInputStream(stream);
  LexerAutomaton& automaton = SelfAutomaton();
  // Must precede the run, because RunAutomaton is given only the two positions and finds the
  // stream in the automaton.
  automaton.stream = stream;
  RunAutomaton(automaton, from, to);
  return NO_VALUE;
}

static Value MethodSuspend() {
  // Only the flag is set and the call returns at once; suspend and stop differ just in the value
  // they leave there.
  SelfAutomaton().runFlag = RunFlag::kSuspended;
  return NO_VALUE;
}

static Value MethodResume() {
  ResumeAutomaton(SelfAutomaton());
  return NO_VALUE;
}

static Value MethodStop() {
  SelfAutomaton().runFlag = RunFlag::kStopped;
  return NO_VALUE;
}

static Value MethodAddState(Value stateObject) {
  LexerAutomaton& automaton = SelfAutomaton();
  // AddState receives the plain value, so the kind is checked here first.
  PeerOfKind<LexerState>(stateObject);
  AddState(automaton, stateObject);
  return NO_VALUE;
}

static Value MethodGetStates() { return SelfAutomaton().states; }
static Value MethodGetCurrentState() { return SelfAutomaton().currentState; }

// 0 before any run, and once the stream of the last run is gone.
static Value MethodGetStreamPosition() {
  CppObject* stream = SelfAutomaton().Stream();
  return ULongToValue(stream ? stream->GetStreamPos() : 0);
}

// Hands back the answer of SetNextState, unlike the setters that answer NO_VALUE.
static Value MethodSetNextState(Value name) { return SetNextState(SelfAutomaton(), name); }

// --- Lexer-Trans methods ---

static Value MethodSetOutcome(Value name) {
  // Goes through SetOutcome as the option does in Open, so both routes treat the name alike.
  SelfOfKind<LexerTrans>()->SetOutcome(name);
  return NO_VALUE;
}

static Value MethodGetOutcome() { return SelfOfKind<LexerTrans>()->outcome; }

static Value MethodSetBufferAction(Value action) {
  SelfOfKind<LexerTrans>()->bufferAction = SmallInteger(action);
  return NO_VALUE;
}

// Read back as a signed 16-bit number: low bits 0xFFFF are answered as -1.
static Value MethodGetBufferAction() { return MakeFixnum(static_cast<int16_t>(SelfOfKind<LexerTrans>()->bufferAction)); }

static Value MethodSetMove(Value move) {
  SelfOfKind<LexerTrans>()->move = SmallInteger(move);
  return NO_VALUE;
}

static Value MethodGetMove() { return MakeFixnum(static_cast<int16_t>(SelfOfKind<LexerTrans>()->move)); }

static Value MethodSetCallback(Value callback) {
  // Stored without a check or lookup. A symbol is resolved only when get-callback is called, so
  // that method sees the symbol's value of the moment.
  SelfOfKind<LexerTrans>()->callback = callback;
  return NO_VALUE;
}

// A callback that is no symbol is answered as it is.
static Value MethodGetCallback() {
  Value callback = SelfOfKind<LexerTrans>()->callback;
  return GetTag(callback) == TAG_SYMBOL ? GetSymbolValue(callback) : callback;
}

static Value MethodSetTrigger(Value code) {
  SelfOfKind<LexerTransChar>()->trigger = CharacterCode(code);
  return NO_VALUE;
}

// Answered as a signed code: a trigger set with 200 reads back as -56, and setting -56 again
// stores the same 200.
static Value MethodGetTrigger() { return MakeFixnum(static_cast<int8_t>(SelfOfKind<LexerTransChar>()->trigger)); }

static Value MethodSetCharset(Value charsetObject) {
  LexerTransCharset* transition = SelfOfKind<LexerTransCharset>();
  // Checked before the assignment, so a wrong object leaves the former set in place.
  PeerOfKind<Charset>(charsetObject);
  transition->charset = charsetObject;
  return NO_VALUE;
}

static Value MethodGetCharset() { return SelfOfKind<LexerTransCharset>()->charset; }

static Value MethodSetPredicate(Value predicate) {
  SelfOfKind<LexerTransPred>()->SetPredicate(predicate);
  return NO_VALUE;
}

static Value MethodGetPredicate() { return SelfOfKind<LexerTransPred>()->function; }

static Value MethodSetTargetString(Value string) {
  LexerTransString* transition = SelfOfKind<LexerTransString>();
  StringArgument(string);
  // A copy is kept, so get-target-string has to build a new string at each call.
  transition->target.assign(StringText(string), StringLength(string));
  return NO_VALUE;
}

static Value MethodGetTargetString() { return NewStringCopy(SelfOfKind<LexerTransString>()->target.c_str()); }

// --- Lexer-State methods ---

static Value MethodAddTrans(Value transitionObject) {
  LexerState* state = SelfOfKind<LexerState>();
  PeerOfKind<LexerTrans>(transitionObject);
  AddTrans(*state, transitionObject);
  return NO_VALUE;
}

static Value MethodGetTransitions() { return SelfOfKind<LexerState>()->transitions; }

// --- Charset methods ---

// Sets the receiver's bits from the predicate; NIL leaves them. A language predicate may run any
// code, so the receiver is found again after it.
static void SetupByPredicate(Value predicate) {
  // A one-argument primitive is called directly as a C++ function; anything else goes through the
  // evaluator. Both callers turn NIL away before this point.
  if (GetTag(predicate) == TAG_PRIMITIVE && PrimitiveArity(predicate) == 1) {
    SelfOfKind<Charset>()->bits = Charset::ByPredicate(reinterpret_cast<Prim1>(PrimitiveFunction(predicate)));
    return;
  }
  // Checks the receiver before language code runs, so a wrong receiver fails without the
  // function's side effects.
  SelfOfKind<Charset>();
  Charset::Bits bits = Charset::ByFunction(predicate);
  SelfOfKind<Charset>()->bits = bits;
}

static void SetChars(Value text, Value remove) {
  Charset* set = SelfOfKind<Charset>();
  StringArgument(text);
  set->SetChars(StringText(text), StringLength(text), IsTrue(remove));
}

static Value MethodSetupChar(Value text, Value remove) {
  Charset* set = SelfOfKind<Charset>();
  // Checked before the reset, so a bad text does not leave the set emptied.
  StringArgument(text);
  // Adding starts from an empty set, removing from the present one. With a set of a and b and the
  // text "b", the result is b alone, or a alone when remove is true.
  if (!IsTrue(remove)) set->bits.reset();
  SetChars(text, remove);
  return NO_VALUE;
}

static Value MethodSetupCharset(Value other, Value text, Value remove) {
  Charset* set = SelfOfKind<Charset>();
  Charset* source = PeerOfKind<Charset>(other);
  StringArgument(text);
  // The bits are copied, so later changes to the other set do not reach this one. From a, b and c
  // with the text "b" and remove true, a and c result.
  set->bits = source->bits;
  SetChars(text, remove);
  return NO_VALUE;
}

static Value MethodSetupPredicate(Value predicate) {
  if (predicate != NIL) SetupByPredicate(predicate);
  return NO_VALUE;
}

static Value MethodSetupPredicateChar(Value predicate, Value text, Value remove) {
  // With no predicate the text is ignored too, and the set stays unchanged.
  if (predicate == NIL) return NO_VALUE;
  // Checked ahead of the predicate, so a bad text fails before the bits change or language code
  // runs.
  StringArgument(text);
  SetupByPredicate(predicate);
  // Applied last, so for characters in the text this overrides what the predicate answered.
  SetChars(text, remove);
  return NO_VALUE;
}

// The code is cut to 8 bits, which reach bits 0 to 255, so the bit for no character cannot be
// asked for here.
static Value MethodMatch(Value code) { return Bool(SelfOfKind<Charset>()->Contains(CharacterCode(code))); }

// --- module ---

namespace {

class LexInterfaceModule : public Module {
 public:
  LexInterfaceModule() : Module("Lexer/lex_interface") {}
  void Init() override {
    Module::Init();
    InternSymbols();
    DefineClasses();
    DefineLexerMethods();
    DefineTransMethods();
    DefineStateAndCharsetMethods();
    DefinePrimitive1("normalise-whites", PrimNormaliseWhites);
    DefinePrimitive1("not-alpha-char?", PrimNotAlphaChar);
  }
  void MarkRoots() override {
    // The classes are held in a C++ array, so they are reported to the collector here as roots.
    for (Value cls : classes_) MarkValue(cls);
  }

 private:
  // These index classes_, and kClassCount must stay last because it sizes the array. A new class
  // needs an entry before it, a definition in DefineClasses and one more NIL in the initialiser.
  enum ClassIndex { kHandler, kLexer, kTrans, kTransChar, kTransCharset, kTransPred, kTransString, kState, kCharset, kClassCount };

  static void InternSymbols() {
    lexerSymbols.handleCallback = InternSymbol("handle-callback");
    lexerSymbols.endOfParse = InternSymbol("end-of-parse");
    lexerSymbols.outcome = InternSymbol("outcome");
    InternSymbol("buffer");
    lexerSymbols.move = InternSymbol("move");
    lexerSymbols.callback = InternSymbol("callback");
    lexerSymbols.trigger = InternSymbol("trigger");
    lexerSymbols.charset = InternSymbol("charset");
    lexerSymbols.predicate = InternSymbol("predicate");
    InternSymbol("handler");
  }
  void DefineClasses() {
    // The symbol must already have its value, so the module that sets it has to be initialised
    // before this one.
    Value kernelClass = GetSymbolValue(InternSymbol("obj-kernel-class"));
    classes_[kHandler] = DefineClass("Lexer-Handler", CreatePeer<LexerHandler>, kernelClass);
    classes_[kLexer] = DefineClass("Lexer", CreatePeer<Lexer>, kernelClass);
    // Defined ahead of the four kinds below, which take it as their parent; in the other order
    // they would be given NIL.
    classes_[kTrans] = DefineClass("Lexer-Trans", CreatePeer<LexerTrans>, kernelClass);
    classes_[kTransChar] = DefineClass("Lexer-Trans-Char", CreatePeer<LexerTransChar>, classes_[kTrans]);
    classes_[kTransCharset] = DefineClass("Lexer-Trans-Charset", CreatePeer<LexerTransCharset>, classes_[kTrans]);
    classes_[kTransPred] = DefineClass("Lexer-Trans-Pred", CreatePeer<LexerTransPred>, classes_[kTrans]);
    classes_[kTransString] = DefineClass("Lexer-Trans-String", CreatePeer<LexerTransString>, classes_[kTrans]);
    classes_[kState] = DefineClass("Lexer-State", CreatePeer<LexerState>, kernelClass);
    classes_[kCharset] = DefineClass("Charset", CreatePeer<Charset>, kernelClass);
  }
  void DefineLexerMethods() {
    Value lexer = classes_[kLexer];
    // The digit in each Define call is the number of arguments and must match the parameters of
    // the method passed.
    DefineClassPrimitive1(lexer, "set-handler", MethodSetHandler);
    DefineClassPrimitive0(lexer, "get-handler", MethodGetHandler);
    DefineClassPrimitive0(lexer, "get-token", MethodGetToken);
    DefineClassPrimitive3(lexer, "run-automaton", MethodRunAutomaton);
    DefineClassPrimitive0(lexer, "suspend", MethodSuspend);
    DefineClassPrimitive0(lexer, "resume", MethodResume);
    DefineClassPrimitive0(lexer, "stop", MethodStop);
    DefineClassPrimitive1(lexer, "add-state", MethodAddState);
    DefineClassPrimitive0(lexer, "get-states", MethodGetStates);
    DefineClassPrimitive0(lexer, "get-current-state", MethodGetCurrentState);
    DefineClassPrimitive0(lexer, "get-stream-position", MethodGetStreamPosition);
    DefineClassPrimitive1(lexer, "set-next-state", MethodSetNextState);
  }
  void DefineTransMethods() {
    // What all transitions share is attached to the parent class; methods that need a kind's own
    // field go on that kind's class, matching the SelfOfKind check inside them.
    Value trans = classes_[kTrans];
    DefineClassPrimitive1(trans, "set-outcome", MethodSetOutcome);
    DefineClassPrimitive0(trans, "get-outcome", MethodGetOutcome);
    DefineClassPrimitive1(trans, "set-buffer-action-internal", MethodSetBufferAction);
    DefineClassPrimitive0(trans, "get-buffer-action-internal", MethodGetBufferAction);
    DefineClassPrimitive1(trans, "set-move", MethodSetMove);
    DefineClassPrimitive0(trans, "get-move", MethodGetMove);
    DefineClassPrimitive1(trans, "set-callback", MethodSetCallback);
    DefineClassPrimitive0(trans, "get-callback", MethodGetCallback);
    DefineClassPrimitive1(classes_[kTransChar], "set-trigger", MethodSetTrigger);
    DefineClassPrimitive0(classes_[kTransChar], "get-trigger", MethodGetTrigger);
    DefineClassPrimitive1(classes_[kTransCharset], "set-charset-internal", MethodSetCharset);
    DefineClassPrimitive0(classes_[kTransCharset], "get-charset", MethodGetCharset);
    DefineClassPrimitive1(classes_[kTransPred], "set-predicate-internal", MethodSetPredicate);
    DefineClassPrimitive0(classes_[kTransPred], "get-predicate", MethodGetPredicate);
    DefineClassPrimitive1(classes_[kTransString], "set-target-string", MethodSetTargetString);
    DefineClassPrimitive0(classes_[kTransString], "get-target-string", MethodGetTargetString);
  }
  void DefineStateAndCharsetMethods() {
    DefineClassPrimitive1(classes_[kState], "add-trans", MethodAddTrans);
    DefineClassPrimitive0(classes_[kState], "get-transitions", MethodGetTransitions);
    Value charset = classes_[kCharset];
    DefineClassPrimitive2(charset, "setup-char", MethodSetupChar);
    DefineClassPrimitive3(charset, "setup-charset", MethodSetupCharset);
    DefineClassPrimitive1(charset, "setup-predicate", MethodSetupPredicate);
    DefineClassPrimitive3(charset, "setup-predicate-char", MethodSetupPredicateChar);
    DefineClassPrimitive1(charset, "match?", MethodMatch);
  }

  // NIL gives each entry a proper language value until DefineClasses fills it.
  Value classes_[kClassCount] = {NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL};
};

LexInterfaceModule module;

}  // namespace

// The object itself is local to this source; this reference is the name by which the rest of the
// program reaches it.
Module& LexerLexInterfaceModule = module;
