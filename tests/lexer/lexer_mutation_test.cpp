// Seeded random automata built through the language: every transition kind, option and set-
// method, moves -3 to 3, every buffer action, targets and triggers over all byte values, outcomes
// naming missing states, states shared between lexers, lexers dropped, destroyed or run again from
// their own callbacks, missing handlers and charsets, run over random text through string and
// handle streams. Every form ends in a value or a kernel error, every run ends, also one that cannot
// advance and has no handler to stop it. Run with
// KAVREL_HEAP_GUARD, every handle ends at a page that faults when read past. KAVREL_MUTANTS sets
// the count (bench/lexer_fuzz.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutation.h"

namespace {

constexpr int kDefaultMutants = 3000;  // bench/lexer_fuzz.sh runs 100,000
constexpr int kMutantsPerKernel = 500;
constexpr uint32_t kSeed = 43;

// Each transition reports to a handler that stops the run after a step budget; the callback value
// asks the handler for something more now and then. A lexer without a handler runs the moves of 0
// or less too: nothing but the runtime's own check (kernel error 71) ends a run of those that
// cannot advance.
const char* const kLibrary[] = {
    "(define fuzz-src (new-class 'fuzz-src Input-Stream-String))",
    "(fuzz-src (defslot target-string :default \"\"))",
    "(define fuzz-handle (new-class 'fuzz-handle obj-input-handle))",
    "(fuzz-handle (defslot handle :default nil))",
    "(fuzz-handle (defslot dispose-handle? :default nil))",
    "(fuzz-handle (defslot pointer :default nil))",
    "(fuzz-handle (defslot pointer-size :default 0))",
    "(define fuzz-state (new-class 'fuzz-state Lexer-State))",
    "(fuzz-state (defslot name :default nil))",
    "(define fuzz-steps 0)",
    "(define fuzz-handler (new-class 'fuzz-handler Lexer-Handler))",
    "(fuzz-handler (define (handle-callback _c _l)"
    "  (set! fuzz-steps (+ fuzz-steps 1))"
    "  (cond ((> fuzz-steps 60) (_l (stop)))"
    "        ((eq? _c 'suspend) (_l (suspend)))"
    "        ((eq? _c 'resume) (_l (suspend)) (_l (resume)))"
    "        ((eq? _c 'stop) (_l (stop)))"
    "        ((eq? _c 'look) (list (_l (get-token)) (_l (get-stream-position)) (_l (get-current-state))))"
    "        ((eq? _c 'rerun) (_l (run-automaton (fuzz-text '(97 98 99 200)) 1 nil)))"
    "        ((eq? _c 'destroy) (_l (destroy-c))))))",
    "(fuzz-handler (define (end-of-parse _l) (set! fuzz-steps (+ fuzz-steps 1))))",
    "(define (fuzz-open _o) (_o (link-object) (open)) _o)",
    "(define (fuzz-class _base) (let ((_c (new-class 'fuzz-trans _base))) (_c (defslot constructor-list :default nil)) _c))",
    "(define fuzz-kinds (map fuzz-class (list Lexer-Trans Lexer-Trans-Char Lexer-Trans-Charset Lexer-Trans-Pred Lexer-Trans-String)))",
    "(define (fuzz-trans _kind _options)"
    "  (let ((_t (make-instance (list-ref fuzz-kinds _kind)))) (put! _t constructor-list (list (list 'options _options nil))) (fuzz-open _t)))",
    "(define (fuzz-lexer _handled)"
    "  (let ((_l (fuzz-open (make-instance Lexer)))) (when _handled (_l (set-handler (fuzz-open (make-instance fuzz-handler))))) _l))",
    "(define (fuzz-state-named _n) (let ((_s (make-instance fuzz-state))) (put! _s name _n) (fuzz-open _s)))",
    "(define (fuzz-chars _codes) (let ((_s \"\")) (for-each (lambda (_c) (set! _s (string-append _s (char _c)))) _codes) _s))",
    "(define (fuzz-text _codes) (let ((_i (make-instance fuzz-src))) (put! _i target-string (fuzz-chars _codes)) (fuzz-open _i)))",
    "(define (fuzz-bytes) (let ((_i (make-instance fuzz-handle))) (put! _i handle fuzz-handle-bytes) (fuzz-open _i)))",
    "(define (fuzz-run _l _stream _start _end) (set! fuzz-steps 0) (_l (run-automaton _stream _start _end)))",
};

class AutomatonWriter {
 public:
  explicit AutomatonWriter(uint32_t seed) : random_(seed) {}
  uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(random_() % n) : 0; }
  int32_t Between(int32_t low, int32_t high) { return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low + 1))); }
  uint8_t Byte() { return static_cast<uint8_t>(random_()); }

  // The forms of one mutant; the bytes of its handle stream go to handleBytes.
  std::vector<std::string> Mutant(std::string& handleBytes) {
    forms_.clear();
    handled_ = Below(4) != 0;  // else some lexers have no handler
    const int lexers = 1 + Below(3), states = 1 + Below(5), charsets = Below(3);
    for (int i = 0; i < lexers; i++) Emit("(define L%d (fuzz-lexer %s))", i, handled_ || Below(2) ? "t" : "nil");
    for (int i = 0; i < charsets; i++) {
      Emit("(define C%d (fuzz-open (make-instance Charset)))", i);
      SetupCharset(i, charsets);
    }
    for (int s = 0; s < states; s++) {
      Emit("(define S%d (fuzz-state-named 's%d))", s, Below(8) ? s : 9);
      const int joined = Below(4) ? 1 + Below(2) : 0;
      bool before = Below(2);
      if (before) JoinLexers(s, joined, lexers);
      for (int t = 1 + Below(4); t > 0; t--) Transition(s, states, charsets);
      if (!before) JoinLexers(s, joined, lexers);
      if (Below(10) == 0) Emit("(S%d (add-trans C0))", s);
    }
    handleBytes.clear();
    for (uint32_t n = Below(48); n > 0; n--) handleBytes += static_cast<char>(Byte());
    dropped_.assign(lexers, false);
    for (int r = 1 + Below(5); r > 0; r--) Run(lexers);
    return forms_;
  }

 private:
  template <class... A>
  void Emit(const char* format, A... a) {
    char line[512];
    snprintf(line, sizeof line, format, a...);
    forms_.push_back(line);
  }

  std::string Codes(uint32_t count, bool zeroAllowed) {
    std::string codes = "'(";
    for (uint32_t i = 0; i < count; i++) {
      uint8_t b = Byte();
      if (!zeroAllowed && b == 0) b = 1;
      if (i) codes += ' ';
      codes += std::to_string(b);
    }
    return codes + ")";
  }

  // A predicate: nil, a primitive, a language function or no function at all.
  const char* Predicate() {
    static const char* const kPredicates[] = {"nil", "not-alpha-char?", "(lambda (_c) (< _c 128))",
                                              "(lambda (_c) (= (modulo _c 3) 0))", "'not-a-function", "car"};
    return kPredicates[Below(6)];
  }

  void SetupCharset(int i, int charsets) {
    const std::string text = "(fuzz-chars " + Codes(Below(6), false) + ")";
    const char* remove = Below(2) ? "t" : "nil";
    switch (Below(5)) {
      case 0: Emit("(C%d (setup-char %s %s))", i, text.c_str(), remove); break;
      case 1: Emit("(C%d (setup-charset C%d %s %s))", i, Below(charsets), text.c_str(), remove); break;
      case 2: Emit("(C%d (setup-predicate %s))", i, Predicate()); break;
      case 3: Emit("(C%d (setup-predicate-char %s %s %s))", i, Predicate(), text.c_str(), remove); break;
      default: Emit("(C%d (setup-charset L0 \"\" nil))", i); break;
    }
  }

  void JoinLexers(int s, int joined, int lexers) {
    for (int j = 0; j < joined; j++) Emit("(L%d (add-state S%d))", Below(lexers), s);
  }

  int32_t Move() { return Between(-3, 3); }

  int32_t Action() {
    static const int32_t kActions[] = {0, 1, 1, 1, 2, 3, 3, -1, 65, 256, 1000, -200};
    return Below(10) ? kActions[Below(12)] : Between(-8388608, 8388607);
  }

  const char* Callback() {
    static const char* const kCallbacks[] = {"c", "c", "c", "suspend", "resume", "stop", "look", "rerun", "destroy"};
    return kCallbacks[Below(handled_ ? 9 : 3)];
  }

  // One transition of a random kind, set up through its options, its set- methods or both.
  void Transition(int s, int states, int charsets) {
    const int kind = Below(5);
    std::string options = "(:outcome 's" + std::to_string(Below(states + 1)) + " :move " + std::to_string(Move()) +
                          " :callback '" + Callback();
    switch (kind) {
      case 1: options += " :trigger " + std::to_string(Between(-300, 300)); break;
      case 2: if (charsets && Below(4)) options += " :charset 'C" + std::to_string(Below(charsets)); break;
      case 3: options += std::string(" :predicate ") + Predicate(); break;
      case 4: options += " :target-string (fuzz-chars " + Codes(Below(5), false) + ")"; break;
    }
    Emit("(define T (fuzz-trans %d (list %s)))", kind, options.substr(1).c_str());
    Emit("(T (set-buffer-action-internal %d))", Action());
    if (Below(3) == 0) Emit("(T (set-move %d) (set-outcome 's%d))", Move(), Below(states + 1));
    if (Below(4) == 0) Emit("(T (set-callback '%s))", Callback());
    if (kind == 1 && Below(2)) Emit("(T (set-trigger %d))", Byte());
    if (kind == 2 && charsets && Below(3) == 0) Emit("(T (set-charset-internal C%d))", Below(charsets));
    if (kind == 2 && Below(10) == 0) Emit("(T (set-charset-internal T))");
    if (kind == 3 && Below(3) == 0) Emit("(T (set-predicate-internal %s))", Predicate());
    if (kind == 4 && Below(3) == 0) Emit("(T (set-target-string (fuzz-chars %s)))", Codes(Below(6), false).c_str());
    Emit("(S%d (add-trans T))", s);
    if (Below(12) == 0) Emit("(S%d (add-trans S%d))", s, Below(states));
  }

  // A run over text or the handle, from some start; a lexer resumed, or dropped and collected,
  // now and then.
  void Run(int lexers) {
    const int l = Below(lexers);
    if (dropped_[l]) return;
    std::string stream = Below(3) ? "(fuzz-text " + Codes(Below(40), false) + ")" : "(fuzz-bytes)";
    static const char* const kStarts[] = {"nil", "0", "1", "3", "-4", "100", "'x"};
    Emit("(fuzz-run L%d %s %s %s)", l, stream.c_str(), kStarts[Below(7)], Below(4) ? "nil" : "5");
    if (Below(3) == 0) Emit("(begin (set! fuzz-steps 0) (L%d (resume)))", l);
    Emit("(L%d (list (get-token) (get-stream-position) (get-current-state) (set-next-state 's1)))", l);
    if (Below(6) == 0) {
      const int d = Below(lexers);
      dropped_[d] = true;
      Emit("(begin (set! L%d nil) (recycle))", d);
    }
  }

  std::mt19937 random_;
  std::vector<std::string> forms_;
  bool handled_ = true;
  std::vector<bool> dropped_;
};

class LexerMutationTest : public KernelTest {
 protected:
  void LoadLibrary() {
    QuietErrors();
    for (const char* form : kLibrary) EvalText(form);
  }

  // The bytes as a new handle value in fuzz-handle-bytes.
  static void BindHandle(const std::string& bytes) {
    Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) {
      memcpy(HLock(h), bytes.data(), bytes.size());
      HUnlock(h);
    }
    SetSymbolValue(InternSymbol("fuzz-handle-bytes"), NewHandleValue(h));
  }

  void Count(const std::string& form) {
    ErrorRecord error = QuietErrorOf([&] { EvalText(form.c_str()); });
    EXPECT_TRUE(error.kind == 0 || error.kind == kKernelErrorKind) << error.kind << " " << form;
    const bool run = form.rfind("(fuzz-run", 0) == 0;
    outcomes_[std::string(run ? "run" : "form") + (error.kind ? " error " + std::to_string(error.code) : " done")]++;
  }

  std::map<std::string, int> outcomes_;
};

TEST_F(LexerMutationTest, RandomAutomataEndWithoutFault) {
  LoadLibrary();
  AutomatonWriter writer(kSeed);
  const int mutants = MutantCount(kDefaultMutants);
  uint64_t forms = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < mutants && !MutationBudgetSpent("the automaton loop", i, mutants); i++) {
    if (i > 0 && i % kMutantsPerKernel == 0) {
      KernelTest::TearDown();
      KernelTest::SetUp();
      LoadLibrary();
    }
    std::string bytes;
    std::vector<std::string> mutant = writer.Mutant(bytes);
    BindHandle(bytes);
    for (const std::string& form : mutant) Count(form);
    forms += mutant.size();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants, %llu forms in %.1f s\n", mutants, static_cast<unsigned long long>(forms), seconds);
  for (const auto& outcome : outcomes_) printf("  %s: %d\n", outcome.first.c_str(), outcome.second);
  EXPECT_GT(outcomes_["run done"], mutants / 2);
  EXPECT_GT(outcomes_["form error 2"], 0);
  EXPECT_GT(outcomes_["run error 71"], 0);
}

}  // namespace
