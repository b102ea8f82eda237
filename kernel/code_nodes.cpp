// The operations that compiled function bodies are made of: variables, constants, the special
// words the compiler knows, and calls with their argument forms compiled.
#include "kernel/code_nodes.h"

#include "kernel/binding.h"
#include "kernel/callback_guard.h"
#include "kernel/compiled_body.h"
#include "kernel/error.h"
#include "kernel/eval_internals.h"
#include "kernel/list.h"
#include "kernel/vector.h"

// Every switch over an operation answered in place, a leaf or an operand kind names each of its
// values and has no default: a new one forgotten fails the build, where a default ran it as another.
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"

namespace {

constexpr uint32_t kHeaderRest = 1 << 16;  // function header: a rest parameter follows the required ones
constexpr uint32_t kHeaderLocals = 0x1FF;  // function header: the count of locals
constexpr int kMaxFixedArguments = 9;

// In these forms true means anything but NIL: no-value counts as true.
inline bool Holds(Value v) { return v != NIL; }

// Whether the code of a running body changed under it since it was made.
inline bool CodeChanged(CompiledBody* body) { return !BodyIsCurrent(body); }

// The value of a node's operator symbol as seen now, read in the symbol table; when it is what
// the node keeps in the global context, the node notes the count of bindings it found it at.
[[gnu::noinline]] Value ReadOperator(CodeNode* node, Value symbol, Value kept) {
  Value op = SymbolValue(symbol);
  if (op == kept && CurrentSelf == ROOT_CLASS) {
    const SymbolEntry* e = SymbolEntryOf(symbol);
    if (e->value == kept && (e->owner == 0 || e->owner == END)) node->seen = GlobalBindings;
  }
  return op;
}

// The value of a node's operator symbol as seen now: what the node keeps, without a look at the
// symbol, while no binding that compiled code may have seen changed since the node found it so;
// as seen from an object, the symbol's value there.
[[gnu::always_inline]] inline Value OperatorOf(CodeNode* node, Value symbol, Value kept) {
  if (node->seen == GlobalBindings) return kept;
  if (CurrentSelf != ROOT_CLASS) return GetBoundValue(symbol);
  return ReadOperator(node, symbol, kept);
}

// The form of a word node, run while its symbol still names its special word as seen now;
// otherwise what the symbol names is called on the form's argument forms.
template <typename T, typename Body>
[[gnu::always_inline]] inline Value IfStillWord(CodeNode* node, Body body) {
  T* n = static_cast<T*>(node);
  Value op = OperatorOf(n, n->symbol, n->word);
  if (op != n->word) return CallWithOperator(op, n->form);
  return body(n);
}

uint32_t* SlotOf(LambdaFrame* lexical, Value variable, int depth, int index) {
  LambdaFrame* f = lexical;
  for (; f && depth > 0; depth--) f = f->staticLink;
  if (!f || !f->base) RaiseNoSlot(variable);
  return f->base + index;
}

[[gnu::always_inline]] inline void Store(const Target& t, Value v, LambdaFrame* lexical) {
  if (GetTag(t.target) == TAG_VARIABLE) *SlotOf(lexical, t.target, t.depth, t.index) = v;
  else AssignTarget(t.target, v);
}

Value CallOperator(CallNode* n, Value op, LambdaFrame* lexical);
bool IsFunctionCallRun(RunFunction run);
RunFunction DirectCallRunner(CallNode* n, bool again);
inline Value RunArgument(CodeNode* node, LambdaFrame* lexical);

// --- leaves read in place ---

// A read in place answers kNotAValue (kernel/code_nodes.h) when the value is not to be had there.
// The reads answer their value rather than store it through a pointer, so that no word of a frame
// is left unwritten for the collector's stack scan to find stale while a call made after runs.

// A local's value from its slot: not in place for no value or a logic binding, which the
// variable's run reads.
[[gnu::always_inline]] inline Value ReadSlot(CodeNode* node, LambdaFrame* lexical) {
  Value v = lexical->base[static_cast<VariableNode*>(node)->index];
  return v == NO_VALUE || IsBindingCell(v) ? kNotAValue : v;
}

// The value of a leaf read in place, where nothing runs and nothing is raised; not in place when
// the node has no leaf, its operator symbol may name another operator now, or it meets anything
// unusual (a value of another kind, a result past the small integers): the node's run then gives
// the value. A caller that takes only a small integer, a list or a vector (kRaw) gets a local's
// word as it stands: no value and a logic binding are none of those, so they take the run there.
template <bool kRaw = false>
[[gnu::always_inline]] inline Value ReadLeaf(CodeNode* node, LambdaFrame* lexical) {
  Leaf leaf = node->leaf;
  if (leaf == Leaf::kLocal) {
    if constexpr (kRaw) return lexical->base[static_cast<VariableNode*>(node)->index];
    else return ReadSlot(node, lexical);
  }
  if (leaf == Leaf::kConstant) return static_cast<ConstantNode*>(node)->value;
  if (leaf == Leaf::kNone) return kNotAValue;
  CallNode* n = static_cast<CallNode*>(node);
  if (n->seen != GlobalBindings) return kNotAValue;
  Value x = lexical->base[static_cast<VariableNode*>(n->args[0])->index];
  switch (leaf) {
    case Leaf::kSubtractConstant:
    case Leaf::kAddConstant: {
      Value y = static_cast<ConstantNode*>(n->args[1])->value;  // a small integer
      if (GetTag(x) != TAG_INTEGER) return kNotAValue;
      int32_t r = leaf == Leaf::kSubtractConstant ? GetFixnum(x) - GetFixnum(y) : GetFixnum(x) + GetFixnum(y);
      return r < kFixnumMin || r > kFixnumMax ? kNotAValue : MakeFixnum(r);
    }
    case Leaf::kCarOfLocal:
    case Leaf::kCdrOfLocal:
      if (GetTag(x) != TAG_LIST) return kNotAValue;
      return leaf == Leaf::kCarOfLocal ? Car(x) : Cdr(x);
    case Leaf::kNotOfLocal:
      return x == NO_VALUE || IsBindingCell(x) ? kNotAValue : Bool(x == NIL);
    case Leaf::kNone:  // answered above
    case Leaf::kLocal:
    case Leaf::kConstant:
      break;
  }
  return kNotAValue;
}

// car of a local read in place, by ReadLeaf's terms.
[[gnu::always_inline]] inline Value ReadCarOfLocal(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  Value x = lexical->base[static_cast<VariableNode*>(n->args[0])->index];
  return n->seen != GlobalBindings || GetTag(x) != TAG_LIST ? kNotAValue : Car(x);
}

// A form's value: its leaf read in place by ReadLeaf's terms, else its run. The if nodes' fast
// paths take their branch so, and the calls of compiled functions their arguments.
[[gnu::always_inline]] inline Value ReadOrRun(CodeNode* node, LambdaFrame* lexical) {
  if (node->leaf == Leaf::kNone) return node->run(node, lexical);
  Value v = ReadLeaf(node, lexical);
  return v != kNotAValue ? v : node->run(node, lexical);
}

// An operand of a kind read in place (anything but kNode), by ReadLeaf's terms.
constexpr bool InPlace(OperandKind kind) { return kind != OperandKind::kNode; }
template <OperandKind kind, bool kRaw = false>
[[gnu::always_inline]] inline Value ReadOperand(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (kind == OperandKind::kConstant) return static_cast<ConstantNode*>(node)->value;
  else if constexpr (kind == OperandKind::kLocal && kRaw) return lexical->base[static_cast<VariableNode*>(node)->index];
  else if constexpr (kind == OperandKind::kLocal) return ReadSlot(node, lexical);
  else if constexpr (kind == OperandKind::kCar) return ReadCarOfLocal(node, lexical);
  else return ReadLeaf<kRaw>(node, lexical);
}

// A node's run out of line: the road its fast path leaves to when it meets anything unusual. The
// fast paths read their operands in place and make only tail calls, so they save no registers.
template <RunFunction run>
[[gnu::noinline]] Value OutOfLine(CodeNode* node, LambdaFrame* lexical) {
  return run(node, lexical);
}

// The run of a node whose fast road calls out (an if's test of or and and, a let's value), split at
// its check of the count of bindings, out of line both ways: the other road (an object current, an
// operator rebound) then saves none of the fast road's registers.
template <RunFunction fast, RunFunction other>
Value WhenSeen(CodeNode* node, LambdaFrame* lexical) {
  if (node->seen != GlobalBindings) [[unlikely]] return OutOfLine<other>(node, lexical);
  return OutOfLine<fast>(node, lexical);
}

// --- small-integer operations ---

template <OperandKind kind>
[[gnu::always_inline]] inline Value Operand(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (kind == OperandKind::kConstant) {
    return static_cast<ConstantNode*>(node)->value;
  } else if constexpr (kind == OperandKind::kLocal) {
    VariableNode* v = static_cast<VariableNode*>(node);
    return SlotValue(v->variable, lexical->base + v->index);
  } else {
    return RunArgument(node, lexical);
  }
}

// The two operands of a small-integer operation. A local is first read as the word in its slot:
// a small integer there is its value, and anything else is read again as a variable is (an
// unbound one's error, a logic binding's term). The first operand is read so only when the second
// is no form, whose evaluation would otherwise come before the first operand's error.
template <OperandKind a, OperandKind b>
[[gnu::always_inline]] inline void Operands(CallNode* n, LambdaFrame* lexical, Value* x, Value* y) {
  constexpr bool wordA = a == OperandKind::kLocal && (b == OperandKind::kConstant || b == OperandKind::kLocal);
  if constexpr (wordA) *x = lexical->base[static_cast<VariableNode*>(n->args[0])->index];
  else *x = Operand<a>(n->args[0], lexical);
  if constexpr (b == OperandKind::kLocal) *y = lexical->base[static_cast<VariableNode*>(n->args[1])->index];
  else *y = Operand<b>(n->args[1], lexical);
  if (GetTag(*x) == TAG_INTEGER && GetTag(*y) == TAG_INTEGER) [[likely]] return;
  if constexpr (wordA) *x = Operand<a>(n->args[0], lexical);
  if constexpr (b == OperandKind::kLocal) *y = Operand<b>(n->args[1], lexical);
}

// Both operands read in place as small integers.
template <OperandKind a, OperandKind b>
[[gnu::always_inline]] inline bool SmallOperands(CallNode* n, LambdaFrame* lexical, int32_t* x, int32_t* y) {
  Value u = ReadOperand<a, true>(n->args[0], lexical);
  Value v = ReadOperand<b, true>(n->args[1], lexical);
  if (GetTag(u) != TAG_INTEGER || GetTag(v) != TAG_INTEGER) return false;
  *x = GetFixnum(u);
  *y = GetFixnum(v);
  return true;
}

// The values of two operands not both read in place, in their order. A first operand read in place
// is read before the second runs, and when it is not to be had there nothing has run and the answer
// is false; once a form has run, the other operand is read in place or run.
template <OperandKind a, OperandKind b>
[[gnu::always_inline]] inline bool OperandValues(CallNode* n, LambdaFrame* lexical, Value* x, Value* y) {
  if constexpr (InPlace(a)) {
    if ((*x = ReadOperand<a>(n->args[0], lexical)) == kNotAValue) return false;
    *y = Run(n->args[1], lexical);
  } else {
    *x = Run(n->args[0], lexical);
    *y = ReadOrRun(n->args[1], lexical);
  }
  return true;
}

template <SmallIntegerOp op, OperandKind a, OperandKind b>
Value SmallIntegerByNode(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  Value primitive = OperatorOf(n, n->symbol, n->cached);
  if (primitive != n->cached) return CallOperator(n, primitive, lexical);
  Value x, y;
  Operands<a, b>(n, lexical, &x, &y);
  if (GetTag(x) == TAG_INTEGER && GetTag(y) == TAG_INTEGER) return SmallIntegerResult(op, GetFixnum(x), GetFixnum(y));
  return CallOnTwoValues(primitive, x, y);
}

template <SmallIntegerOp op, OperandKind a, OperandKind b>
Value RunSmallInteger(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (InPlace(a) && InPlace(b)) {
    int32_t x, y;
    if (node->seen == GlobalBindings && SmallOperands<a, b>(static_cast<CallNode*>(node), lexical, &x, &y)) [[likely]]
      return SmallIntegerResult(op, x, y);
    return OutOfLine<SmallIntegerByNode<op, a, b>>(node, lexical);
  } else {
    CallNode* n = static_cast<CallNode*>(node);
    Value x, y;
    if (n->seen != GlobalBindings || !OperandValues<a, b>(n, lexical, &x, &y)) [[unlikely]]
      return OutOfLine<SmallIntegerByNode<op, a, b>>(node, lexical);
    if (GetTag(x) == TAG_INTEGER && GetTag(y) == TAG_INTEGER) [[likely]] return SmallIntegerResult(op, GetFixnum(x), GetFixnum(y));
    return CallOnTwoValues(n->cached, x, y);
  }
}

// The answer of a unary operation given in place: car and cdr of a list, not of anything, abs of a
// small integer whose magnitude is one too.
template <UnaryOp op>
[[gnu::always_inline]] inline bool UnaryInPlace(Value x, Value* out) {
  if constexpr (op == UnaryOp::kNot) {
    *out = Bool(x == NIL);
    return true;
  } else if constexpr (op == UnaryOp::kAbs) {
    if (GetTag(x) != TAG_INTEGER || GetFixnum(x) == kFixnumMin) return false;
    *out = MakeFixnum(GetFixnum(x) < 0 ? -GetFixnum(x) : GetFixnum(x));
    return true;
  } else {
    static_assert(op == UnaryOp::kCar || op == UnaryOp::kCdr, "an operation in place without its answer here");
    if (GetTag(x) != TAG_LIST) return false;
    *out = op == UnaryOp::kCar ? Car(x) : Cdr(x);
    return true;
  }
}

// The primitive of a node called in its frame on values its arguments gave.
template <typename... Values>
Value CallPrimitiveOn(CallNode* n, Value primitive, Values... values) {
  PrimitiveFrame frame(primitive);
  frame.MakeCurrent();
  Value result;
  if constexpr (sizeof...(Values) == 1) result = reinterpret_cast<Prim1>(n->native)(values...);
  else result = reinterpret_cast<Prim2>(n->native)(values...);
  HoldAcrossCall(values...);
  DeliverParkedThrow();
  return result;
}

// A unary operation in place; any other argument is given to the primitive in its frame.
template <UnaryOp op, OperandKind a>
Value UnaryByNode(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  Value primitive = OperatorOf(n, n->symbol, n->cached);
  if (primitive != n->cached) return CallOperator(n, primitive, lexical);
  Value x = Operand<a>(n->args[0], lexical);
  Value result;
  if (UnaryInPlace<op>(x, &result)) return result;
  return CallPrimitiveOn(n, primitive, x);
}

template <UnaryOp op, OperandKind a>
Value RunUnary(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (InPlace(a)) {
    CallNode* n = static_cast<CallNode*>(node);
    Value x, result;
    if (n->seen == GlobalBindings && (x = ReadOperand<a, op != UnaryOp::kNot>(n->args[0], lexical)) != kNotAValue &&
        UnaryInPlace<op>(x, &result)) [[likely]]
      return result;
    return OutOfLine<UnaryByNode<op, a>>(node, lexical);
  } else {
    CallNode* n = static_cast<CallNode*>(node);
    if (n->seen != GlobalBindings) [[unlikely]] return UnaryByNode<op, a>(node, lexical);
    Value x = Run(n->args[0], lexical);
    Value result;
    if (UnaryInPlace<op>(x, &result)) [[likely]] return result;
    return CallPrimitiveOn(n, n->cached, x);
  }
}

// An element of a vector at an index within it, read in place.
[[gnu::always_inline]] inline bool ElementInPlace(Value vector, Value index, Value* out) {
  if (!IsVector(vector) || GetTag(index) != TAG_INTEGER) return false;
  uint32_t i = static_cast<uint32_t>(GetFixnum(index));
  if (i >= static_cast<uint32_t>(VectorLength(vector))) return false;
  *out = VectorRef(vector, static_cast<int32_t>(i));
  return true;
}

// vector-ref in place; anything else takes the primitive in its frame.
template <OperandKind a, OperandKind b>
Value VectorRefByNode(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  Value primitive = OperatorOf(n, n->symbol, n->cached);
  if (primitive != n->cached) return CallOperator(n, primitive, lexical);
  Value vector = Operand<a>(n->args[0], lexical);
  Value index = Operand<b>(n->args[1], lexical);
  Value element;
  if (ElementInPlace(vector, index, &element)) return element;
  return CallPrimitiveOn(n, primitive, vector, index);
}

template <OperandKind a, OperandKind b>
Value RunVectorRef(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (InPlace(a) && InPlace(b)) {
    CallNode* n = static_cast<CallNode*>(node);
    Value element;
    if (n->seen == GlobalBindings &&
        ElementInPlace(ReadOperand<a, true>(n->args[0], lexical), ReadOperand<b, true>(n->args[1], lexical), &element)) [[likely]]
      return element;
    return OutOfLine<VectorRefByNode<a, b>>(node, lexical);
  } else {
    CallNode* n = static_cast<CallNode*>(node);
    Value vector, index, element;
    if (n->seen == GlobalBindings && OperandValues<a, b>(n, lexical, &vector, &index)) [[likely]] {
      if (ElementInPlace(vector, index, &element)) [[likely]] return element;
      return CallPrimitiveOn(n, n->cached, vector, index);
    }
    return VectorRefByNode<a, b>(node, lexical);
  }
}

// The small-integer operation of a local and a constant, answered in place; false when the symbol
// names another operator now or an operand is no small integer, which the node's own run handles.
template <SmallIntegerOp op>
[[gnu::always_inline]] inline bool SmallOfLocalAndConstant(CodeNode* node, LambdaFrame* lexical, Value* result) {
  CallNode* n = static_cast<CallNode*>(node);
  if (OperatorOf(n, n->symbol, n->cached) != n->cached) return false;
  Value x = lexical->base[static_cast<VariableNode*>(n->args[0])->index];
  Value y = Operand<OperandKind::kConstant>(n->args[1], lexical);
  if (GetTag(x) != TAG_INTEGER || GetTag(y) != TAG_INTEGER) return false;
  *result = SmallIntegerResult(op, GetFixnum(x), GetFixnum(y));
  return true;
}

// car, cdr or not of a local, answered in place on the same terms.
template <UnaryOp op>
[[gnu::always_inline]] inline bool UnaryOfLocal(CodeNode* node, LambdaFrame* lexical, Value* result) {
  CallNode* n = static_cast<CallNode*>(node);
  if (OperatorOf(n, n->symbol, n->cached) != n->cached) return false;
  if constexpr (op == UnaryOp::kNot) {
    *result = Bool(Operand<OperandKind::kLocal>(n->args[0], lexical) == NIL);
  } else {
    static_assert(op == UnaryOp::kCar || op == UnaryOp::kCdr, "a leaf of a local without its answer here");
    // A list in the slot is the local's value; anything else is read again by the node's run.
    Value x = lexical->base[static_cast<VariableNode*>(n->args[0])->index];
    if (GetTag(x) != TAG_LIST) return false;
    *result = op == UnaryOp::kCar ? Car(x) : Cdr(x);
  }
  return true;
}

// A form whose value a call, an operation or a test takes: its leaf read in place, else its run.
// The primitive calls and the operations read their arguments so, not by ReadOrRun: with ReadLeaf
// inlined into the frames of primitive calls, a large string already dropped was found alive by
// the collector's stack scan now and then (lang_large_blocks_after_lists_torture ran out of memory).
[[gnu::always_inline]] inline Value RunArgument(CodeNode* node, LambdaFrame* lexical) {
  Leaf leaf = node->leaf;
  if (leaf == Leaf::kNone) return node->run(node, lexical);
  if (leaf == Leaf::kLocal) return Operand<OperandKind::kLocal>(node, lexical);
  if (leaf == Leaf::kConstant) return Operand<OperandKind::kConstant>(node, lexical);
  Value v;
  bool done = false;
  switch (leaf) {
    case Leaf::kSubtractConstant: done = SmallOfLocalAndConstant<SmallIntegerOp::kSubtract>(node, lexical, &v); break;
    case Leaf::kAddConstant: done = SmallOfLocalAndConstant<SmallIntegerOp::kAdd>(node, lexical, &v); break;
    case Leaf::kCarOfLocal: done = UnaryOfLocal<UnaryOp::kCar>(node, lexical, &v); break;
    case Leaf::kCdrOfLocal: done = UnaryOfLocal<UnaryOp::kCdr>(node, lexical, &v); break;
    case Leaf::kNotOfLocal: done = UnaryOfLocal<UnaryOp::kNot>(node, lexical, &v); break;
    case Leaf::kNone: case Leaf::kLocal: case Leaf::kConstant: break;  // answered above
  }
  return done ? v : node->run(node, lexical);
}

// --- calls ---

// A fresh list of the values of the argument nodes from the first one given.
Value RestList(CallNode* n, uint32_t first, LambdaFrame* lexical) {
  Value head = NIL, tail = NIL;
  for (uint32_t i = first; i < n->count; i++) {
    Value pair = Cons(RunArgument(n->args[i], lexical), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

// The slots of a new frame from the argument nodes, evaluated in the caller's context: required,
// missing ones as no-value, the rest list, the captured values and the locals.
void FillSlots(CallNode* n, Value function, Value captured, LambdaFrame* lexical) {
  uint32_t h = NodeFirst(function);
  uint32_t required = (h >> 18) & 63;
  uint32_t i = 0;
  for (; i < required && i < n->count; i++) {
    Value v = RunArgument(n->args[i], lexical);
    PushLisp(v);
  }
  for (uint32_t missing = i; missing < required; missing++) PushLisp(NO_VALUE);
  if (h & kHeaderRest) PushLisp(RestList(n, i, lexical));
  for (; captured != NIL; captured = Cdr(captured)) PushLisp(Car(captured));
  PushNoValues(h & kHeaderLocals);
}

// A function, closure or closed gamma: op is the value called, function the node with the header.
Value CallWithNodes(CallNode* n, Value op, Value function, Value captured, LambdaFrame* link,
                    LambdaFrame* lexical) {
  LambdaFrame frame;
  frame.function = op;
  frame.staticLink = link;
  PollIfDue();
  FillSlots(n, function, captured, lexical);
  frame.MakeCurrent();
  return RunBody(function, &frame);
}

// Fixed arguments gathered in an array, apart from the common calls, so that their frames hold no
// array that the collector's stack scan would find stale values in.
[[gnu::noinline]] Value InvokeWithNodes(CallNode* n, Value op, LambdaFrame* lexical) {
  Value a[kMaxFixedArguments] = {NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL};
  uint32_t fixed = static_cast<uint32_t>(FixedCount(op));
  uint32_t i = 0;
  for (; i < fixed && i < n->count; i++) a[i] = RunArgument(n->args[i], lexical);
  Value* rest = nullptr;
  if (PrimitiveArity(op) & kArityRest) {
    rest = reinterpret_cast<Value*>(LispStackTop);
    for (; i < n->count; i++) {
      Value v = RunArgument(n->args[i], lexical);
      PushLisp(v);
    }
    PushLisp(END);
  }
  return CallNative(op, a, rest);
}

// Two arguments of a small-integer primitive are evaluated before its frame would be made, as
// the evaluator does; two small integers are answered here.
Value CallPrimitiveWithNodes(CallNode* n, Value op, LambdaFrame* lexical) {
  SmallIntegerOp small = SmallIntegerOpOf(op);
  if (small != SmallIntegerOp::kNone && n->count == 2) {
    Value a = RunArgument(n->args[0], lexical);
    Value b = RunArgument(n->args[1], lexical);
    if (GetTag(a) == TAG_INTEGER && GetTag(b) == TAG_INTEGER) return SmallIntegerResult(small, GetFixnum(a), GetFixnum(b));
    return CallOnTwoValues(op, a, b);
  }
  PrimitiveFrame frame(op);
  frame.MakeCurrent();
  Value result = InvokeWithNodes(n, op, lexical);
  DeliverParkedThrow();
  return result;
}

// Any operator: functions, closures, closed gammas and primitives take the compiled arguments;
// everything else is called on the form's argument forms.
[[gnu::noinline]] Value CallOperator(CallNode* n, Value op, LambdaFrame* lexical) {
  switch (GetTag(op)) {
    case TAG_FUNCTION:
      if (IsFunctionCallRun(n->run)) {
        n->run = RunCall;
        if (CompiledBody* body = BodyFor(op)) {
          n->cached = op;
          n->target = body;
          n->stamp = CodeChanges.stamp;
          n->seen = 0;
          n->direct = !body->rest && body->required <= n->count;
          n->required = body->required;
          n->locals = body->locals;
          if (n->symbol && !body->rest && body->required == n->count) n->run = DirectCallRunner(n, body == n->owner);
        }
      }
      return CallWithNodes(n, op, op, NIL, nullptr, lexical);
    case TAG_LEXICAL: return CallWithNodes(n, op, Cdr(op), NIL, StaticLinkOf(op), lexical);
    case TAG_CLOSED: return CallWithNodes(n, op, Car(op), Cdr(op), nullptr, lexical);
    case TAG_PRIMITIVE: return CallPrimitiveWithNodes(n, op, lexical);
    default: return CallWithOperator(op, n->form);
  }
}

// A primitive that the operator symbol named when the body was compiled, called in its frame on
// what invoke evaluates; any other operator takes the general road.
template <typename Invoke>
inline Value CallKnownPrimitive(CodeNode* node, LambdaFrame* lexical, Invoke invoke) {
  CallNode* n = static_cast<CallNode*>(node);
  Value op = OperatorOf(n, n->symbol, n->cached);
  if (op != n->cached) return CallOperator(n, op, lexical);
  PrimitiveFrame frame(op);
  frame.MakeCurrent();
  Value result = invoke(n);
  DeliverParkedThrow();
  return result;
}

template <UnaryOp op>
RunFunction UnaryRunnerFor(OperandKind a) {
  switch (a) {
    case OperandKind::kConstant: return RunUnary<op, OperandKind::kConstant>;
    case OperandKind::kLocal: return RunUnary<op, OperandKind::kLocal>;
    case OperandKind::kLeaf: case OperandKind::kCar: return RunUnary<op, OperandKind::kLeaf>;
    case OperandKind::kNode: return RunUnary<op, OperandKind::kNode>;
  }
  NoOtherCase();
}

// An if whose test is read in place (a comparison, not) takes its fast path on its own count of
// bindings, which stands for its test's too: it is left at the current count only when the test's
// operator symbol was found naming what the test keeps at that count as well.
[[gnu::always_inline]] inline void KeepTestSeen(IfNode* n, CallNode* test) {
  if (test->seen != GlobalBindings) n->seen = 0;
}

// An if whose test compares two small integers: the comparison is made in place and no truth
// value is made; anything else in the test takes the comparison's own node.
template <SmallIntegerOp op, OperandKind a, OperandKind b>
Value IfComparisonByNode(CodeNode* node, LambdaFrame* lexical) {
  IfNode* n = static_cast<IfNode*>(node);
  Value word = OperatorOf(n, n->symbol, n->word);
  if (word != n->word) return CallWithOperator(word, n->form);
  CallNode* test = static_cast<CallNode*>(n->test);
  bool holds;
  bool current = OperatorOf(test, test->symbol, test->cached) == test->cached;
  KeepTestSeen(n, test);
  if (current) {
    Value x, y;
    Operands<a, b>(test, lexical, &x, &y);
    if (GetTag(x) == TAG_INTEGER && GetTag(y) == TAG_INTEGER) holds = SmallComparison(op, GetFixnum(x), GetFixnum(y));
    else holds = Holds(CallOnTwoValues(test->cached, x, y));
  } else {
    holds = Holds(Run(test, lexical));
  }
  return RunArgument(holds ? n->then : n->otherwise, lexical);
}

// An if whose test is not or null? (the same primitive): the test is nil or not, made in place
// with no truth value; any other operator in the test takes the test's own node.
template <OperandKind a>
Value IfNotByNode(CodeNode* node, LambdaFrame* lexical) {
  IfNode* n = static_cast<IfNode*>(node);
  Value word = OperatorOf(n, n->symbol, n->word);
  if (word != n->word) return CallWithOperator(word, n->form);
  CallNode* test = static_cast<CallNode*>(n->test);
  bool holds;
  bool current = OperatorOf(test, test->symbol, test->cached) == test->cached;
  KeepTestSeen(n, test);
  if (current) holds = Operand<a>(test->args[0], lexical) == NIL;
  else holds = Holds(Run(test, lexical));
  return RunArgument(holds ? n->then : n->otherwise, lexical);
}

template <SmallIntegerOp op, OperandKind a, OperandKind b>
Value RunIfComparison(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (InPlace(a) && InPlace(b)) {
    IfNode* n = static_cast<IfNode*>(node);
    int32_t x, y;
    if (n->seen == GlobalBindings && SmallOperands<a, b>(static_cast<CallNode*>(n->test), lexical, &x, &y)) [[likely]]
      return ReadOrRun(SmallComparison(op, x, y) ? n->then : n->otherwise, lexical);
    return OutOfLine<IfComparisonByNode<op, a, b>>(node, lexical);
  } else {
    IfNode* n = static_cast<IfNode*>(node);
    CallNode* test = static_cast<CallNode*>(n->test);
    Value x, y;
    if (n->seen == GlobalBindings && OperandValues<a, b>(test, lexical, &x, &y)) [[likely]] {
      bool holds;
      if (GetTag(x) == TAG_INTEGER && GetTag(y) == TAG_INTEGER) [[likely]] holds = SmallComparison(op, GetFixnum(x), GetFixnum(y));
      else holds = Holds(CallOnTwoValues(test->cached, x, y));
      return ReadOrRun(holds ? n->then : n->otherwise, lexical);
    }
    return IfComparisonByNode<op, a, b>(node, lexical);
  }
}

template <OperandKind a>
Value RunIfNot(CodeNode* node, LambdaFrame* lexical) {
  if constexpr (InPlace(a)) {
    IfNode* n = static_cast<IfNode*>(node);
    CallNode* test = static_cast<CallNode*>(n->test);
    Value x;
    if (n->seen == GlobalBindings && (x = ReadOperand<a>(test->args[0], lexical)) != kNotAValue) [[likely]]
      return ReadOrRun(x == NIL ? n->then : n->otherwise, lexical);
    return OutOfLine<IfNotByNode<a>>(node, lexical);
  } else {
    return IfNotByNode<a>(node, lexical);
  }
}

RunFunction IfNotRunner(OperandKind a) {
  switch (a) {
    case OperandKind::kConstant: return RunIfNot<OperandKind::kConstant>;
    case OperandKind::kLocal: return RunIfNot<OperandKind::kLocal>;
    case OperandKind::kLeaf: case OperandKind::kCar: return RunIfNot<OperandKind::kLeaf>;
    case OperandKind::kNode: return RunIfNot<OperandKind::kNode>;
  }
  NoOtherCase();
}

template <SmallIntegerOp op, OperandKind a>
RunFunction IfComparisonRunnerFor(OperandKind b) {
  switch (b) {
    case OperandKind::kConstant: return RunIfComparison<op, a, OperandKind::kConstant>;
    case OperandKind::kLocal: return RunIfComparison<op, a, OperandKind::kLocal>;
    case OperandKind::kLeaf: case OperandKind::kCar: return RunIfComparison<op, a, OperandKind::kLeaf>;
    case OperandKind::kNode: return RunIfComparison<op, a, OperandKind::kNode>;
  }
  NoOtherCase();
}

template <SmallIntegerOp op>
RunFunction IfComparisonRunnerFor(OperandKind a, OperandKind b) {
  switch (a) {
    case OperandKind::kConstant: return IfComparisonRunnerFor<op, OperandKind::kConstant>(b);
    case OperandKind::kLocal: return IfComparisonRunnerFor<op, OperandKind::kLocal>(b);
    case OperandKind::kLeaf: return IfComparisonRunnerFor<op, OperandKind::kLeaf>(b);
    case OperandKind::kCar: return IfComparisonRunnerFor<op, OperandKind::kCar>(b);
    case OperandKind::kNode: return IfComparisonRunnerFor<op, OperandKind::kNode>(b);
  }
  NoOtherCase();
}

RunFunction IfComparisonRunner(SmallIntegerOp op, OperandKind a, OperandKind b) {
  switch (op) {
    case SmallIntegerOp::kEqual: return IfComparisonRunnerFor<SmallIntegerOp::kEqual>(a, b);
    case SmallIntegerOp::kNotEqual: return IfComparisonRunnerFor<SmallIntegerOp::kNotEqual>(a, b);
    case SmallIntegerOp::kLess: return IfComparisonRunnerFor<SmallIntegerOp::kLess>(a, b);
    case SmallIntegerOp::kGreater: return IfComparisonRunnerFor<SmallIntegerOp::kGreater>(a, b);
    case SmallIntegerOp::kLessEqual: return IfComparisonRunnerFor<SmallIntegerOp::kLessEqual>(a, b);
    case SmallIntegerOp::kGreaterEqual: return IfComparisonRunnerFor<SmallIntegerOp::kGreaterEqual>(a, b);
    case SmallIntegerOp::kNone: case SmallIntegerOp::kAdd: case SmallIntegerOp::kSubtract: break;  // no test
  }
  NoOtherCase();
}

template <SmallIntegerOp op, OperandKind a>
RunFunction SmallIntegerRunnerFor(OperandKind b) {
  switch (b) {
    case OperandKind::kConstant: return RunSmallInteger<op, a, OperandKind::kConstant>;
    case OperandKind::kLocal: return RunSmallInteger<op, a, OperandKind::kLocal>;
    case OperandKind::kLeaf: case OperandKind::kCar: return RunSmallInteger<op, a, OperandKind::kLeaf>;
    case OperandKind::kNode: return RunSmallInteger<op, a, OperandKind::kNode>;
  }
  NoOtherCase();
}

template <SmallIntegerOp op>
RunFunction SmallIntegerRunnerFor(OperandKind a, OperandKind b) {
  switch (a) {
    case OperandKind::kConstant: return SmallIntegerRunnerFor<op, OperandKind::kConstant>(b);
    case OperandKind::kLocal: return SmallIntegerRunnerFor<op, OperandKind::kLocal>(b);
    case OperandKind::kLeaf: return SmallIntegerRunnerFor<op, OperandKind::kLeaf>(b);
    case OperandKind::kCar: return SmallIntegerRunnerFor<op, OperandKind::kCar>(b);
    case OperandKind::kNode: return SmallIntegerRunnerFor<op, OperandKind::kNode>(b);
  }
  NoOtherCase();
}

}  // namespace

// --- values ---

Value RunConstant(CodeNode* node, LambdaFrame*) { return static_cast<ConstantNode*>(node)->value; }

Value RunLocal(CodeNode* node, LambdaFrame* lexical) {
  VariableNode* n = static_cast<VariableNode*>(node);
  return SlotValue(n->variable, lexical->base + n->index);
}

Value RunOuterVariable(CodeNode* node, LambdaFrame* lexical) {
  VariableNode* n = static_cast<VariableNode*>(node);
  return SlotValue(n->variable, SlotOf(lexical, n->variable, n->depth, n->index));
}

Value RunSymbol(CodeNode* node, LambdaFrame*) { return SymbolValue(static_cast<SymbolNode*>(node)->symbol); }
Value RunForm(CodeNode* node, LambdaFrame*) { return Eval(static_cast<FormNode*>(node)->form); }
Value RunClosure(CodeNode* node, LambdaFrame*) { return CloseLambda(static_cast<FormNode*>(node)->form); }
Value RunGamma(CodeNode* node, LambdaFrame*) { return CloseGamma(static_cast<FormNode*>(node)->form); }

Value RunSequence(CodeNode* node, LambdaFrame* lexical) {
  SequenceNode* n = static_cast<SequenceNode*>(node);
  uint32_t last = n->count - 1;
  for (uint32_t i = 0; i < last; i++) {
    ClearStackAfterDeepCalls();
    Run(n->forms[i], lexical);
    if (CodeChanged(n->body)) return EvalBody(Cdr(n->pairs[i]));
  }
  ClearStackAfterDeepCalls();
  return Run(n->forms[last], lexical);
}

// --- special words ---

Value RunQuote(CodeNode* node, LambdaFrame*) {
  return IfStillWord<QuoteNode>(node, [](QuoteNode* n) { return n->datum; });
}

Value RunIf(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<IfNode>(node, [lexical](IfNode* n) {
    return RunArgument(Holds(RunArgument(n->test, lexical)) ? n->then : n->otherwise, lexical);
  });
}

Value RunWhen(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<CondNode>(node, [lexical](CondNode* n) {
    return Holds(Run(n->clauses[0].test, lexical)) ? Run(n->clauses[0].body, lexical) : NIL;
  });
}

Value RunCond(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<CondNode>(node, [lexical](CondNode* n) {
    for (uint32_t i = 0; i < n->count; i++) {
      const CondClause& c = n->clauses[i];
      Value test = c.test ? Run(c.test, lexical) : T;
      if (Holds(test)) return c.body ? Run(c.body, lexical) : test;
    }
    return NO_VALUE;
  });
}

Value RunBegin(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<CondNode>(node, [lexical](CondNode* n) { return Run(n->clauses[0].body, lexical); });
}

// The last form's value is the value of and and or, so it is run in tail position.
Value RunAnd(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<FormsNode>(node, [lexical](FormsNode* n) {
    if (n->count == 0) return T;
    uint32_t last = n->count - 1;
    for (uint32_t i = 0; i < last; i++)
      if (!Holds(Run(n->forms[i], lexical))) return NIL;
    return Run(n->forms[last], lexical);
  });
}

Value RunOr(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<FormsNode>(node, [lexical](FormsNode* n) {
    if (n->count == 0) return NIL;
    uint32_t last = n->count - 1;
    for (uint32_t i = 0; i < last; i++) {
      Value v = Run(n->forms[i], lexical);
      if (Holds(v)) return v;
    }
    return Run(n->forms[last], lexical);
  });
}

namespace {

// An if whose test is or (kOr) or and: the test's forms are run for their truth alone, with no
// value of the or or the and made; either word naming anything else now takes RunIf's road.
template <bool kOr>
Value IfOfFound(CodeNode* node, LambdaFrame* lexical) {
  IfNode* n = static_cast<IfNode*>(node);
  FormsNode* test = static_cast<FormsNode*>(n->test);
  if (test->seen != GlobalBindings) [[unlikely]] return OutOfLine<RunIf>(node, lexical);
  bool holds = !kOr;
  for (uint32_t i = 0; i < test->count; i++)
    if (Holds(Run(test->forms[i], lexical)) == kOr) {
      holds = kOr;
      break;
    }
  return ReadOrRun(holds ? n->then : n->otherwise, lexical);
}

template <bool kOr>
Value RunIfOf(CodeNode* node, LambdaFrame* lexical) {
  return WhenSeen<IfOfFound<kOr>, RunIf>(node, lexical);
}

// A let of one local given a value, its symbol found naming let.
Value LetLocalFound(CodeNode* node, LambdaFrame* lexical) {
  LetNode* n = static_cast<LetNode*>(node);
  const LetBinding& b = n->bindings[0];
  Value v = ReadOrRun(b.value, lexical);
  lexical->base[b.target.index] = v;
  return Run(n->body, lexical);
}

}  // namespace

// A let of one local given a value: the let of a value read or worked out in a body. Its symbol
// naming anything else now takes RunLet's road.
Value RunLetLocal(CodeNode* node, LambdaFrame* lexical) { return WhenSeen<LetLocalFound, RunLet>(node, lexical); }

Value RunSet(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<SetNode>(node, [lexical](SetNode* n) {
    Value v = Run(n->value, lexical);
    Store(n->target, v, lexical);
    return v;
  });
}

Value RunLet(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<LetNode>(node, [lexical](LetNode* n) {
    for (uint32_t i = 0; i < n->count; i++) {
      const LetBinding& b = n->bindings[i];
      Value v = b.value ? Run(b.value, lexical) : NO_VALUE;
      Store(b.target, v, lexical);
    }
    return Run(n->body, lexical);
  });
}

// After a pass whose code changed, the loop goes on by its list: while and until from their test,
// repeat with the passes left.
Value RunWhile(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<LoopNode>(node, [lexical](LoopNode* n) {
    while (Holds(Run(n->test, lexical))) {
      PollIfDue();
      if (n->forms) Run(n->forms, lexical);
      if (CodeChanged(n->body)) return CallWithOperator(n->word, n->form);
      ClearStackAfterDeepCalls();
    }
    return NO_VALUE;
  });
}

Value RunUntil(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<LoopNode>(node, [lexical](LoopNode* n) {
    do {
      PollIfDue();
      if (n->forms) Run(n->forms, lexical);
      if (CodeChanged(n->body)) {
        if (Holds(Eval(Car(Cdr(n->form))))) return NO_VALUE;
        return CallWithOperator(n->word, n->form);
      }
      ClearStackAfterDeepCalls();
    } while (!Holds(Run(n->test, lexical)));
    return NO_VALUE;
  });
}

Value RunRepeat(CodeNode* node, LambdaFrame* lexical) {
  return IfStillWord<LoopNode>(node, [lexical](LoopNode* n) {
    for (uint32_t count = ValueToULong(Run(n->test, lexical)); count > 0; count--) {
      if (n->forms) Run(n->forms, lexical);
      if (CodeChanged(n->body)) {
        while (--count > 0) EvalForms(Cdr(Cdr(n->form)));
        break;
      }
      ClearStackAfterDeepCalls();
    }
    return NO_VALUE;
  });
}

// --- calls ---

// A function seen at this call before, whose body has not changed since, is called without
// looking it up; its frame is filled as the evaluator fills it.
Value RunCall(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  CheckNativeStack();
  // A call whose symbol names its callee, seen at the current count of bindings, has a current
  // body too: a change of code moves that count.
  Value op = n->cached;
  if (n->seen != GlobalBindings) {
    op = n->symbol ? ReadOperator(n, n->symbol, n->cached) : Run(n->head, lexical);
    if (op != n->cached || n->stamp != CodeChanges.stamp) {
      n->seen = 0;
      return CallOperator(n, op, lexical);
    }
  }
  LambdaFrame frame;
  frame.function = op;
  PollIfDue();
  if (n->direct) {
    // Room for the slots is made once: the calls of the arguments leave the LispStack as they
    // found it.
    uint32_t required = n->required;
    uint32_t words = required + n->locals;
    if (static_cast<uint32_t>(LispStackLimit - LispStackTop) < words) EnsureLispRoom(words);
    for (uint32_t i = 0; i < required; i++) {
      Value v = RunArgument(n->args[i], lexical);
      *LispStackTop++ = v;
    }
    for (uint32_t i = n->locals; i > 0; i--) *LispStackTop++ = NO_VALUE;
  } else {
    FillSlots(n, op, NIL, lexical);
  }
  frame.MakeCurrent();
  if (n->stamp != CodeChanges.stamp) return RunBody(op, &frame);
  return RunCompiledBody(n->target, &frame);
}

namespace {

// A call of a compiled function that takes exactly the count of arguments given, no rest, from a
// symbol: RunCall's road without its loop and its branches on the callee's shape; any other case
// (the count of bindings moved since the symbol was last found naming the callee) takes RunCall.
template <uint32_t kCount>
Value RunDirectCall(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  if (n->seen != GlobalBindings) [[unlikely]] return RunCall(node, lexical);
  CheckNativeStack();
  PollIfDue();
  uint32_t words = kCount + n->locals;
  if (static_cast<uint32_t>(LispStackLimit - LispStackTop) < words) EnsureLispRoom(words);
  LambdaFrame frame;
  frame.function = n->cached;
#pragma GCC unroll 6
  for (uint32_t i = 0; i < kCount; i++) {
    Value v = ReadOrRun(n->args[i], lexical);
    *LispStackTop++ = v;
  }
  for (uint32_t i = n->locals; i > 0; i--) *LispStackTop++ = NO_VALUE;
  frame.MakeCurrent();
  if (n->stamp != CodeChanges.stamp) return RunBody(frame.function, &frame);
  return RunCompiledBody(n->target, &frame);
}

// A call whose slots are already pushed from base on, in a frame of its own.
[[gnu::noinline]] Value CallWithSlotsAt(CallNode* n, uint32_t* base) {
  CheckNativeStack();
  LambdaFrame frame;
  frame.function = n->cached;
  frame.savedTop = frame.base = base;
  frame.MakeCurrent();
  return RunBody(frame.function, &frame);
}

// The words a pass of a body run again pushes: its slots, and at least one, so that a runaway
// recursion through a body without slots ends in the LispStack's error as a deep one does.
inline uint32_t WordsAgain(CallNode* n, uint32_t count) { return count + n->locals > 0 ? count + n->locals : 1; }

// A call of the body's own function in its tail position, by RunDirectCall's terms: the caller's
// frame is left for the body to run again in, with the new slots pushed over the old as a frame of
// its own would have them (so a recursion too deep for the LispStack meets the same error), and
// without the native frame, the call and the return that a frame of its own would cost. The call
// takes a frame of its own when the caller's is not the plain function's, when something names the
// caller's frame by its distance (its slots must then stay where they are), or when the code moved
// since the callee was found here.
template <uint32_t kCount>
Value RunBodyAgain(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  if (n->seen != GlobalBindings || lexical->function != n->cached || CurrentFrame != lexical) [[unlikely]]
    return RunDirectCall<kCount>(node, lexical);
  PollIfDue();
  uint32_t words = WordsAgain(n, kCount);
  if (static_cast<uint32_t>(LispStackLimit - LispStackTop) < words) EnsureLispRoom(words);
  uint32_t* base = LispStackTop;
#pragma GCC unroll 6
  for (uint32_t i = 0; i < kCount; i++) {
    Value v = ReadOrRun(n->args[i], lexical);
    *LispStackTop++ = v;
  }
  for (uint32_t i = kCount; i < words; i++) *LispStackTop++ = NO_VALUE;
  if (lexical->captured || n->stamp != CodeChanges.stamp) [[unlikely]] return CallWithSlotsAt(n, base);
  lexical->base = base;
  return kNotAValue;
}

// The arguments of a call that are all leaves, read in place.
template <uint32_t kCount>
[[gnu::always_inline]] inline bool ReadLeaves(CallNode* n, LambdaFrame* lexical, Value* v) {
#pragma GCC unroll 6
  for (uint32_t i = 0; i < kCount; i++)
    if ((v[i] = ReadLeaf(n->args[i], lexical)) == kNotAValue) return false;
  return true;
}

// The frame of a call of a compiled function whose arguments are in the slots from LispStackTop on,
// read in place with the callee found current at this count of bindings: every change of code moves
// the count, so the body the node keeps is current too.
[[gnu::noinline]] Value CallOnSlotsFilled(CallNode* n, uint32_t words) {
  CheckNativeStack();
  LambdaFrame frame;
  frame.function = n->cached;
  for (uint32_t* slot = LispStackTop + n->count; slot < LispStackTop + words; slot++) *slot = NO_VALUE;
  LispStackTop += words;
  frame.MakeCurrent();
  return RunCompiledBody(n->target, &frame);
}

// RunDirectCall for arguments that are all leaves: they are read in place into the slots, and
// anything unusual in them takes RunDirectCall's road. Reading them makes no call, so no register
// is saved for it.
template <uint32_t kCount>
Value RunDirectCallOnLeaves(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  uint32_t words = kCount + n->locals;
  if (n->seen != GlobalBindings || EventLockCount < 1 || LispStackTop + words > LispStackLimit ||
      !ReadLeaves<kCount>(n, lexical, LispStackTop)) [[unlikely]]
    return OutOfLine<RunDirectCall<kCount>>(node, lexical);
  return CallOnSlotsFilled(n, words);
}

// RunBodyAgain for arguments that are all leaves: they are read in place before anything is
// pushed, and anything unusual (or a poll due) takes RunBodyAgain's road, so that this one makes no
// call at all. Reading leaves changes no code, and the count of bindings moves with every change of
// code, so the body found current at this count is current still.
template <uint32_t kCount>
Value RunBodyAgainOnLeaves(CodeNode* node, LambdaFrame* lexical) {
  CallNode* n = static_cast<CallNode*>(node);
  uint32_t words = WordsAgain(n, kCount);
  uint32_t* slots = LispStackTop;
  if (n->seen == GlobalBindings && lexical->function == n->cached && CurrentFrame == lexical && !lexical->captured &&
      EventLockCount >= 1 && slots + words <= LispStackLimit &&
      ReadLeaves<kCount>(n, lexical, slots)) [[likely]] {
    for (uint32_t i = kCount; i < words; i++) slots[i] = NO_VALUE;
    LispStackTop = slots + words;
    lexical->base = slots;
    return kNotAValue;
  }
  return OutOfLine<RunBodyAgain<kCount>>(node, lexical);
}

// The runs of calls from a symbol to a compiled function of zero to five parameters given as many
// arguments, by count: in a frame of their own, then the same on arguments that are all leaves,
// then in tail position of the callee's own body, then that on leaves.
const RunFunction kDirectCalls[4][6] = {
    {RunDirectCall<0>, RunDirectCall<1>, RunDirectCall<2>, RunDirectCall<3>, RunDirectCall<4>, RunDirectCall<5>},
    {RunDirectCallOnLeaves<0>, RunDirectCallOnLeaves<1>, RunDirectCallOnLeaves<2>, RunDirectCallOnLeaves<3>,
     RunDirectCallOnLeaves<4>, RunDirectCallOnLeaves<5>},
    {RunBodyAgain<0>, RunBodyAgain<1>, RunBodyAgain<2>, RunBodyAgain<3>, RunBodyAgain<4>, RunBodyAgain<5>},
    {RunBodyAgainOnLeaves<0>, RunBodyAgainOnLeaves<1>, RunBodyAgainOnLeaves<2>, RunBodyAgainOnLeaves<3>,
     RunBodyAgainOnLeaves<4>, RunBodyAgainOnLeaves<5>}};

bool IsFunctionCallRun(RunFunction run) {
  if (run == RunCall) return true;
  for (const auto& runs : kDirectCalls)
    for (RunFunction r : runs)
      if (run == r) return true;
  return false;
}

// The run of a call from a symbol to a compiled function taking exactly its count of arguments.
RunFunction DirectCallRunner(CallNode* n, bool again) {
  if (n->count >= 6) return RunCall;
  // A call of no arguments gains nothing from reading them first, unless it runs the body again.
  bool leaves = again || n->count > 0;
  for (uint32_t i = 0; i < n->count; i++) leaves = leaves && n->args[i]->leaf != Leaf::kNone;
  return kDirectCalls[(again ? 2 : 0) + (leaves ? 1 : 0)][n->count];
}

}  // namespace

Value RunPrimitive1(CodeNode* node, LambdaFrame* lexical) {
  return CallKnownPrimitive(node, lexical, [lexical](CallNode* n) {
    Value a = n->count ? RunArgument(n->args[0], lexical) : NIL;
    Value result = reinterpret_cast<Prim1>(n->native)(a);
    HoldAcrossCall(a);
    return result;
  });
}

Value RunPrimitive2(CodeNode* node, LambdaFrame* lexical) {
  return CallKnownPrimitive(node, lexical, [lexical](CallNode* n) {
    Value a = n->count > 0 ? RunArgument(n->args[0], lexical) : NIL;
    Value b = n->count > 1 ? RunArgument(n->args[1], lexical) : NIL;
    Value result = reinterpret_cast<Prim2>(n->native)(a, b);
    HoldAcrossCall(a, b);
    return result;
  });
}

Value RunPrimitive3(CodeNode* node, LambdaFrame* lexical) {
  return CallKnownPrimitive(node, lexical, [lexical](CallNode* n) {
    Value a = n->count > 0 ? RunArgument(n->args[0], lexical) : NIL;
    Value b = n->count > 1 ? RunArgument(n->args[1], lexical) : NIL;
    Value c = n->count > 2 ? RunArgument(n->args[2], lexical) : NIL;
    Value result = reinterpret_cast<Prim3>(n->native)(a, b, c);
    HoldAcrossCall(a, b, c);
    return result;
  });
}

Value RunPrimitiveRest(CodeNode* node, LambdaFrame* lexical) {
  return CallKnownPrimitive(node, lexical, [lexical](CallNode* n) {
    Value* array = reinterpret_cast<Value*>(LispStackTop);
    for (uint32_t i = 0; i < n->count; i++) {
      Value v = RunArgument(n->args[i], lexical);
      PushLisp(v);
    }
    PushLisp(END);
    return reinterpret_cast<PrimRest>(n->native)(array);
  });
}

RunFunction IfRunner(const CodeNode* test) {
  constexpr OperandKind kKinds[] = {OperandKind::kConstant, OperandKind::kLocal, OperandKind::kLeaf, OperandKind::kCar,
                                    OperandKind::kNode};
  constexpr SmallIntegerOp kComparisons[] = {SmallIntegerOp::kEqual, SmallIntegerOp::kNotEqual, SmallIntegerOp::kLess,
                                             SmallIntegerOp::kGreater, SmallIntegerOp::kLessEqual,
                                             SmallIntegerOp::kGreaterEqual};
  for (SmallIntegerOp op : kComparisons)
    for (OperandKind a : kKinds)
      for (OperandKind b : kKinds)
        if (test->run == SmallIntegerRunner(op, a, b)) return IfComparisonRunner(op, a, b);
  for (OperandKind a : kKinds)
    if (test->run == UnaryRunner(UnaryOp::kNot, a)) return IfNotRunner(a);
  if (test->run == RunOr) return RunIfOf<true>;
  if (test->run == RunAnd) return RunIfOf<false>;
  return RunIf;
}

RunFunction UnaryRunner(UnaryOp op, OperandKind a) {
  switch (op) {
    case UnaryOp::kCar: return UnaryRunnerFor<UnaryOp::kCar>(a);
    case UnaryOp::kCdr: return UnaryRunnerFor<UnaryOp::kCdr>(a);
    case UnaryOp::kAbs: return UnaryRunnerFor<UnaryOp::kAbs>(a);
    case UnaryOp::kNot: return UnaryRunnerFor<UnaryOp::kNot>(a);
    case UnaryOp::kNone: break;
  }
  NoOtherCase();
}

namespace {

template <OperandKind a>
RunFunction VectorRefRunnerFor(OperandKind b) {
  switch (b) {
    case OperandKind::kConstant: return RunVectorRef<a, OperandKind::kConstant>;
    case OperandKind::kLocal: return RunVectorRef<a, OperandKind::kLocal>;
    case OperandKind::kLeaf: case OperandKind::kCar: return RunVectorRef<a, OperandKind::kLeaf>;
    case OperandKind::kNode: return RunVectorRef<a, OperandKind::kNode>;
  }
  NoOtherCase();
}

}  // namespace

RunFunction VectorRefRunner(OperandKind a, OperandKind b) {
  switch (a) {
    case OperandKind::kConstant: return VectorRefRunnerFor<OperandKind::kConstant>(b);
    case OperandKind::kLocal: return VectorRefRunnerFor<OperandKind::kLocal>(b);
    case OperandKind::kLeaf: case OperandKind::kCar: return VectorRefRunnerFor<OperandKind::kLeaf>(b);
    case OperandKind::kNode: return VectorRefRunnerFor<OperandKind::kNode>(b);
  }
  NoOtherCase();
}

RunFunction SmallIntegerRunner(SmallIntegerOp op, OperandKind a, OperandKind b) {
  switch (op) {
    case SmallIntegerOp::kAdd: return SmallIntegerRunnerFor<SmallIntegerOp::kAdd>(a, b);
    case SmallIntegerOp::kSubtract: return SmallIntegerRunnerFor<SmallIntegerOp::kSubtract>(a, b);
    case SmallIntegerOp::kEqual: return SmallIntegerRunnerFor<SmallIntegerOp::kEqual>(a, b);
    case SmallIntegerOp::kNotEqual: return SmallIntegerRunnerFor<SmallIntegerOp::kNotEqual>(a, b);
    case SmallIntegerOp::kLess: return SmallIntegerRunnerFor<SmallIntegerOp::kLess>(a, b);
    case SmallIntegerOp::kGreater: return SmallIntegerRunnerFor<SmallIntegerOp::kGreater>(a, b);
    case SmallIntegerOp::kLessEqual: return SmallIntegerRunnerFor<SmallIntegerOp::kLessEqual>(a, b);
    case SmallIntegerOp::kGreaterEqual: return SmallIntegerRunnerFor<SmallIntegerOp::kGreaterEqual>(a, b);
    case SmallIntegerOp::kNone: break;
  }
  NoOtherCase();
}
