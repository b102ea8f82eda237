// The compiler of function bodies: a tree of code nodes made from the forms of a body, shaped by
// the special words and callees that the operator symbols name when it runs. Every node it reads
// is recorded with its words, so that a change to one is found; forms of any other shape are left
// to the evaluator as they stand.
#include <vector>

#include "kernel/code_nodes.h"
#include "kernel/compiled_body.h"
#include "kernel/eval_internals.h"

// Every switch over an operation answered in place names each of its values: a new one forgotten
// fails the build, where a default gave it another's leaf (kernel/eval.h).
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"

namespace {

constexpr int kMaxDepth = 100;           // forms nested deeper are left to the evaluator
constexpr uint32_t kMaxForms = 50000;    // a larger body, or a circular list, runs from its list
constexpr uint32_t kMaxArguments = 255;  // calls with more argument forms are left to the evaluator
constexpr Value kNoCallee = TAG_FUNCTION;  // names no node: what a call site holds before its first call

// The elements of a proper list and the pairs that hold them.
struct Elements {
  std::vector<Value> values;
  std::vector<Value> pairs;
  size_t size() const { return values.size(); }
};

class Compiler {
 public:
  explicit Compiler(CompiledBody& body) : body_(body), elseSymbol_(FindSymbol("else")) {}

  // The forms of a function's body; null when they cannot be compiled.
  CodeNode* FunctionBody(Value function) {
    Value head = NodeOf(function)->second;
    if (!IsPair(head)) return nullptr;
    Note(function);
    Note(head);
    Elements forms;
    if (!Spine(Cdr(head), &forms)) return nullptr;
    CodeNode* root = Sequence(forms, 0, 0, true);
    return failed_ ? nullptr : root;
  }

 private:
  template <typename T>
  T* New(RunFunction run, size_t extra = 0) {
    T* node = static_cast<T*>(body_.arena.Allocate(sizeof(T) + extra));
    node->run = run;
    return node;
  }

  template <typename T>
  T* Array(size_t n) { return static_cast<T*>(body_.arena.Allocate(sizeof(T) * (n ? n : 1))); }

  void Note(Value node) {
    const Node* n = NodeOf(node);
    body_.source.push_back(SourceWords{GetPayload(node), n->first & ~(kMarkBit | kPermanentBit), n->second});
  }

  // A field of a node that holds a value whose node the code refers to: the value is kept alive
  // while the body runs, and the field rewritten when that node moves.
  void Hold(Value* field) {
    Value v = *field;
    if (GetTag(v) != TAG_INTEGER && GetTag(v) != TAG_SYMBOL && GetPayload(v) != 0) body_.held.push_back(field);
  }

  // A proper list within the size limit: its elements and pairs, each pair noted.
  bool Spine(Value list, Elements* out) {
    for (; IsPair(list); list = Cdr(list)) {
      if (++forms_ > kMaxForms) {
        failed_ = true;
        return false;
      }
      out->values.push_back(Car(list));
      out->pairs.push_back(list);
    }
    if (list != NIL) return false;
    for (Value pair : out->pairs) Note(pair);
    return true;
  }

  CodeNode* Constant(Value v) {
    ConstantNode* n = New<ConstantNode>(RunConstant);
    n->leaf = Leaf::kConstant;
    n->value = v;
    Hold(&n->value);
    return n;
  }

  CodeNode* AsForm(Value form, RunFunction run) {
    FormNode* n = New<FormNode>(run);
    n->form = form;
    Hold(&n->form);
    return n;
  }

  // The elements from first on, evaluated in order: no-value when there are none. A form in tail
  // position gives the value of the body it is in (and tail says so of the sequence).
  CodeNode* Sequence(const Elements& e, size_t first, int depth, bool tail = false) {
    size_t count = e.size() - first;
    if (count == 0) return Constant(NO_VALUE);
    if (count == 1) return Form(e.values[first], depth, tail);
    SequenceNode* n = New<SequenceNode>(RunSequence);
    n->body = &body_;
    n->count = static_cast<uint32_t>(count);
    n->forms = Array<CodeNode*>(count);
    n->pairs = Array<Value>(count);
    for (size_t i = 0; i < count; i++) {
      n->forms[i] = Form(e.values[first + i], depth, tail && i == count - 1);
      n->pairs[i] = e.pairs[first + i];
      Hold(&n->pairs[i]);
    }
    return n;
  }

  CodeNode* Form(Value form, int depth, bool tail = false) {
    if (++forms_ > kMaxForms) failed_ = true;
    switch (GetTag(form)) {
      case TAG_VARIABLE: return Variable(form);
      case TAG_SYMBOL: {
        SymbolNode* n = New<SymbolNode>(RunSymbol);
        n->symbol = form;
        return n;
      }
      case TAG_FUNCTION:
        return ReadHeader(form).closure ? AsForm(form, RunClosure) : Constant(form);
      case TAG_GAMMA: return AsForm(form, RunGamma);
      case TAG_LIST:
        if (form == NIL) return Constant(NIL);
        if (depth > kMaxDepth) return AsForm(form, RunForm);
        return ListForm(form, depth + 1, tail);
      default: return Constant(form);
    }
  }

  CodeNode* Variable(Value variable) {
    Note(variable);
    uint32_t word = NodeFirst(variable);
    bool local = ((word >> 16) & 0xFF) == 0;
    VariableNode* n = New<VariableNode>(local ? RunLocal : RunOuterVariable);
    if (local) n->leaf = Leaf::kLocal;
    n->variable = variable;
    Hold(&n->variable);
    n->index = static_cast<int16_t>(word & 0xFFFF);
    n->depth = static_cast<int32_t>((word >> 16) & 0xFF);
    return n;
  }

  // What the operator symbol names in the global context now; no-value when a class owns it.
  static Value GlobalOperator(Value symbol) {
    const SymbolEntry* e = SymbolEntryOf(symbol);
    return e->owner == 0 || e->owner == END ? e->value : NO_VALUE;
  }

  CodeNode* ListForm(Value form, int depth, bool tail) {
    Value head = Car(form);
    Value v = GetTag(head) == TAG_SYMBOL ? GlobalOperator(head) : NO_VALUE;
    if (IsKeywordWordTag(GetTag(v))) return SpecialWord(v, head, form, depth, tail);
    switch (GetTag(v)) {
      case TAG_SPECIAL: case TAG_SYNTAX: case TAG_PREDICATE: case TAG_INSTANCE: case TAG_CLASS:
        return AsForm(form, RunForm);
      default: break;
    }
    Elements args;
    if (!Spine(Cdr(form), &args) || args.size() > kMaxArguments) return AsForm(form, RunForm);
    Note(form);
    return Call(head, v, form, args, depth, tail);
  }

  static OperandKind KindOf(const CodeNode* n) {
    if (n->leaf == Leaf::kConstant) return OperandKind::kConstant;
    if (n->leaf == Leaf::kLocal) return OperandKind::kLocal;
    if (n->leaf == Leaf::kCarOfLocal) return OperandKind::kCar;
    return n->leaf == Leaf::kNone ? OperandKind::kNode : OperandKind::kLeaf;
  }

  // The leaf of an operation on a local and a small-integer constant, or of one on a local.
  static Leaf SteppedLeaf(SmallIntegerOp op) {
    switch (op) {
      case SmallIntegerOp::kSubtract: return Leaf::kSubtractConstant;
      case SmallIntegerOp::kAdd: return Leaf::kAddConstant;
      case SmallIntegerOp::kEqual: case SmallIntegerOp::kNotEqual: case SmallIntegerOp::kLess:
      case SmallIntegerOp::kGreater: case SmallIntegerOp::kLessEqual: case SmallIntegerOp::kGreaterEqual:
      case SmallIntegerOp::kNone:
        return Leaf::kNone;
    }
    NoOtherCase();
  }

  static Leaf UnaryLeaf(UnaryOp op) {
    switch (op) {
      case UnaryOp::kCar: return Leaf::kCarOfLocal;
      case UnaryOp::kCdr: return Leaf::kCdrOfLocal;
      case UnaryOp::kNot: return Leaf::kNotOfLocal;
      case UnaryOp::kAbs: case UnaryOp::kNone: return Leaf::kNone;
    }
    NoOtherCase();
  }

  CodeNode* Call(Value head, Value v, Value form, const Elements& args, int depth, bool tail) {
    size_t count = args.size();
    CallNode* n = New<CallNode>(RunCall, sizeof(CodeNode*) * (count > 0 ? count - 1 : 0));
    n->form = form;
    if (tail) n->owner = &body_;
    Hold(&n->form);
    if (GetTag(head) == TAG_SYMBOL) n->symbol = head;
    else n->head = Form(head, depth);
    n->cached = kNoCallee;
    body_.held.push_back(&n->cached);  // the callee the call finds as it runs
    n->count = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; i++) n->args[i] = Form(args.values[i], depth);
    if (GetTag(v) != TAG_PRIMITIVE) return n;
    uint32_t arity = PrimitiveArity(v);
    SmallIntegerOp small = SmallIntegerOpOf(v);
    UnaryOp unary = UnaryOpOf(v);
    if (small != SmallIntegerOp::kNone && count == 2) {
      OperandKind a = KindOf(n->args[0]), b = KindOf(n->args[1]);
      n->run = SmallIntegerRunner(small, a, b);
      if (a == OperandKind::kLocal && b == OperandKind::kConstant &&
          GetTag(static_cast<ConstantNode*>(n->args[1])->value) == TAG_INTEGER)
        n->leaf = SteppedLeaf(small);
    } else if (unary != UnaryOp::kNone && count == 1) {
      n->run = UnaryRunner(unary, KindOf(n->args[0]));
      if (KindOf(n->args[0]) == OperandKind::kLocal) n->leaf = UnaryLeaf(unary);
    } else if (BinaryOpOf(v) == BinaryOp::kVectorRef && count == 2) {
      n->run = VectorRefRunner(KindOf(n->args[0]), KindOf(n->args[1]));
    } else if (arity == 1) n->run = RunPrimitive1;
    else if (arity == 2) n->run = RunPrimitive2;
    else if (arity == 3 && count == 3) n->run = RunPrimitive3;
    else if (arity == kArityRest) n->run = RunPrimitiveRest;
    else return n;
    n->cached = v;
    n->native = PrimitiveFunction(v);
    return n;
  }

  template <typename T>
  T* Word(RunFunction run, Value symbol, Value word, Value form) {
    T* n = New<T>(run);
    n->symbol = symbol;
    n->word = word;
    n->form = form;
    Hold(&n->form);
    return n;
  }

  // The place of set! or a let binding, written into its node: a variable or a symbol; false for
  // anything else.
  bool Place(Value place, Target* t) {
    if (GetTag(place) == TAG_VARIABLE) {
      Note(place);
      uint32_t word = NodeFirst(place);
      *t = Target{place, static_cast<int16_t>(word & 0xFFFF), static_cast<int32_t>((word >> 16) & 0xFF)};
      Hold(&t->target);
      return true;
    }
    *t = Target{place, 0, 0};
    return GetTag(place) == TAG_SYMBOL;
  }

  CodeNode* SpecialWord(Value word, Value symbol, Value form, int depth, bool tail) {
    Value args = Cdr(form);
    if (word == KW_QUOTE) {
      if (!IsPair(args)) return AsForm(form, RunForm);
      Note(form);
      Note(args);
      QuoteNode* n = Word<QuoteNode>(RunQuote, symbol, word, form);
      n->datum = Car(args);
      Hold(&n->datum);
      return n;
    }
    Elements e;
    if (!Spine(args, &e)) return AsForm(form, RunForm);
    CodeNode* n = WordForm(word, symbol, form, e, depth, tail);
    if (n) Note(form);
    return n ? n : AsForm(form, RunForm);
  }

  // A special word with its argument forms as a proper list; null for a shape left to the evaluator.
  // The forms whose value is the word's value are in tail position when the word is.
  CodeNode* WordForm(Value word, Value symbol, Value form, const Elements& e, int depth, bool tail) {
    switch (word) {
      case KW_IF: {
        if (e.size() < 2) return nullptr;
        IfNode* n = Word<IfNode>(RunIf, symbol, word, form);
        n->test = Form(e.values[0], depth);
        n->then = Form(e.values[1], depth, tail);
        n->otherwise = Sequence(e, 2, depth, tail);
        n->run = IfRunner(n->test);
        return n;
      }
      case KW_WHEN: case KW_BEGIN: {
        if (word == KW_WHEN && e.size() < 1) return nullptr;
        CondNode* n = Word<CondNode>(word == KW_WHEN ? RunWhen : RunBegin, symbol, word, form);
        n->count = 1;
        n->clauses = Array<CondClause>(1);
        n->clauses[0].test = word == KW_WHEN ? Form(e.values[0], depth) : nullptr;
        n->clauses[0].body = Sequence(e, word == KW_WHEN ? 1 : 0, depth, tail);
        return n;
      }
      case KW_COND: return Cond(symbol, form, e, depth, tail);
      case KW_AND: case KW_OR: {
        FormsNode* n = Word<FormsNode>(word == KW_AND ? RunAnd : RunOr, symbol, word, form);
        n->count = static_cast<uint32_t>(e.size());
        n->forms = Array<CodeNode*>(e.size());
        for (size_t i = 0; i < e.size(); i++) n->forms[i] = Form(e.values[i], depth, tail && i == e.size() - 1);
        return n;
      }
      case KW_SET: {
        if (e.size() != 2) return nullptr;
        SetNode* n = Word<SetNode>(RunSet, symbol, word, form);
        if (!Place(e.values[0], &n->target)) return nullptr;
        n->value = Form(e.values[1], depth);
        return n;
      }
      case KW_LET: return Let(symbol, form, e, depth, tail);
      case KW_WHILE: case KW_UNTIL: case KW_REPEAT: {
        if (e.size() < 1) return nullptr;
        RunFunction run = word == KW_WHILE ? RunWhile : word == KW_UNTIL ? RunUntil : RunRepeat;
        LoopNode* n = Word<LoopNode>(run, symbol, word, form);
        n->body = &body_;
        n->test = Form(e.values[0], depth);
        n->forms = e.size() > 1 ? Sequence(e, 1, depth) : nullptr;
        return n;
      }
      default: return nullptr;
    }
  }

  CodeNode* Cond(Value symbol, Value form, const Elements& e, int depth, bool tail) {
    CondNode* n = Word<CondNode>(RunCond, symbol, KW_COND, form);
    n->count = static_cast<uint32_t>(e.size());
    n->clauses = Array<CondClause>(e.size());
    for (size_t i = 0; i < e.size(); i++) {
      Elements clause;
      if (!Spine(e.values[i], &clause) || clause.size() == 0) return nullptr;
      Value test = clause.values[0];
      n->clauses[i].test = test == elseSymbol_ ? nullptr : Form(test, depth);
      n->clauses[i].body = clause.size() > 1 ? Sequence(clause, 1, depth, tail) : nullptr;
    }
    return n;
  }

  CodeNode* Let(Value symbol, Value form, const Elements& e, int depth, bool tail) {
    Elements bindings;
    if (e.size() < 1 || !Spine(e.values[0], &bindings)) return nullptr;
    LetNode* n = Word<LetNode>(RunLet, symbol, KW_LET, form);
    n->count = static_cast<uint32_t>(bindings.size());
    n->bindings = Array<LetBinding>(bindings.size());
    for (size_t i = 0; i < bindings.size(); i++) {
      Elements binding;
      if (!Spine(bindings.values[i], &binding) || binding.size() == 0) return nullptr;
      if (!Place(binding.values[0], &n->bindings[i].target)) return nullptr;
      n->bindings[i].value = binding.size() > 1 ? Form(binding.values[1], depth) : nullptr;
    }
    n->body = Sequence(e, 1, depth, tail);
    if (n->count == 1 && n->bindings[0].value && GetTag(n->bindings[0].target.target) == TAG_VARIABLE &&
        n->bindings[0].target.depth == 0)
      n->run = RunLetLocal;
    return n;
  }

  CompiledBody& body_;
  Value elseSymbol_;
  uint32_t forms_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<CompiledBody> CompileBody(Value function) {
  auto body = std::make_unique<CompiledBody>();
  body->function = function;
  body->writes = CodeChanges.writes;
  FunctionHeader h = ReadHeader(function);
  body->required = static_cast<uint8_t>(h.required);
  body->rest = h.rest;
  body->locals = static_cast<uint16_t>(h.locals);
  Compiler compiler(*body);
  body->root = compiler.FunctionBody(function);
  if (!body->root) return nullptr;
  body->source.shrink_to_fit();
  body->held.shrink_to_fit();
  return body;
}
