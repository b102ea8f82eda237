// The operations that compiled function bodies are made of. Each node runs with the lexical frame
// of the activation it belongs to and gives the value its form would give.
#pragma once

#include <cstdint>

#include "kernel/compiled_body.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/module.h"

struct CodeNode;
typedef Value (*RunFunction)(CodeNode* node, LambdaFrame* lexical);

// The commonest argument forms, which calls, operations and tests read in place without the
// node's run function: a local, a constant, a local stepped by a small-integer constant, and car,
// cdr and not of a local. Each gives what its run function gives, which is left to run whenever the
// form is anything else or the read in place meets anything unusual.
enum class Leaf : uint8_t { kNone, kLocal, kConstant, kSubtractConstant, kAddConstant, kCarOfLocal, kCdrOfLocal, kNotOfLocal };

struct CodeNode {
  RunFunction run;
  Leaf leaf;      // kNone unless the compiler set it with run
  uint32_t seen;  // for a node with an operator symbol: GlobalBindings when it last found the
                  // symbol naming what it keeps (and, for a call, its callee's body current); 0 never
};
inline Value Run(CodeNode* node, LambdaFrame* lexical) { return node->run(node, lexical); }

// The word that no value is (no value has bit 31 set), answered where a value is not to be had in
// two places that never meet: a read in place of a leaf (code_nodes.cpp), when the node's run must
// give the value; and a node's run, when a call of the body's own function in the body's tail
// position has filled the frame's next slots and the body is to run again from its root. Reads in
// place run nothing, so a run's answer never reaches a test for the first.
constexpr Value kNotAValue = 0x80000000;

// Runs a compiled body with its frame current and its slots filled, again for as long as a call in
// its tail position asks for that (kNotAValue).
inline Value RunCompiledBody(CompiledBody* body, LambdaFrame* frame) {
  Activation activation(body);
  Value v = Run(body->root, frame);
  while (v == kNotAValue) [[unlikely]] v = Run(body->root, frame);
  return v;
}

// A quoted datum or a form that is its own value.
struct ConstantNode : CodeNode {
  Value value;
};

// A variable reference: its slot, depth static links up from the lexical frame.
struct VariableNode : CodeNode {
  Value variable;
  int32_t index;
  int32_t depth;
};

// A symbol read as seen from the current object.
struct SymbolNode : CodeNode {
  Value symbol;
};

// A form evaluated as it stands in its list; also a function closed over the frame, and a gamma.
struct FormNode : CodeNode {
  Value form;
};

// Forms in order, the value of the last. When the code has changed after a form, the rest of the
// list is evaluated as it now stands.
struct SequenceNode : CodeNode {
  CompiledBody* body;
  uint32_t count;
  CodeNode** forms;
  Value* pairs;  // the pair of the list whose first element is each form
};

// A form whose operator was a special word when it was compiled. When the symbol names anything
// else as seen now, that operator is called on the form's argument forms.
struct WordNode : CodeNode {
  Value symbol;
  Value word;
  Value form;
};

struct QuoteNode : WordNode {
  Value datum;
};

struct IfNode : WordNode {
  CodeNode* test;
  CodeNode* then;
  CodeNode* otherwise;
};

// when; and the clauses of cond, whose test is null for else and whose body is null when empty.
struct CondClause {
  CodeNode* test;
  CodeNode* body;
};
struct CondNode : WordNode {
  uint32_t count;
  CondClause* clauses;
};

// and, or, begin.
struct FormsNode : WordNode {
  uint32_t count;
  CodeNode** forms;
};

// Where set! and let put a value: a variable's slot, or a symbol as seen from the current object.
struct Target {
  Value target;
  int32_t index;
  int32_t depth;
};

struct SetNode : WordNode {
  Target target;
  CodeNode* value;
};

struct LetBinding {
  Target target;
  CodeNode* value;  // null: no-value
};
struct LetNode : WordNode {
  uint32_t count;
  LetBinding* bindings;
  CodeNode* body;
};

// while, until and repeat: the test or count, and the forms of each pass (null when none). When
// the code has changed after a pass, the loop goes on as its list now stands.
struct LoopNode : WordNode {
  CompiledBody* body;
  CodeNode* test;
  CodeNode* forms;
};

// A form whose operator is a symbol or another form, with its argument forms compiled. The
// operator is read at every call; the callee seen last is kept for the next.
struct CallNode : CodeNode {
  Value symbol;     // 0 when the operator is the form `head`
  CodeNode* head;
  Value form;
  Value cached;     // a function or primitive
  CompiledBody* target;  // the cached function's body
  uint32_t stamp;        // CodeChanges.stamp when target was taken
  bool direct;           // the target has no rest and at most count required: its slots are filled in place
  uint8_t required;      // the target's required parameters and locals, when direct
  uint16_t locals;
  CompiledBody* owner;   // the body whose value this call gives, when its value is the body's; else null
  NativeFunction native;
  uint32_t count;
  CodeNode* args[1];     // count of them
};

// How an argument of a small-integer operation is read: a constant, a local, car of a local (the
// element a list walk compares or adds; its own kind reads it without the leaf's dispatch), a node
// with another leaf (read in place), or any other node (run). Runs that have no variant for car of
// a local, and every second operand of that kind, take it as another leaf.
enum class OperandKind : uint8_t { kConstant, kLocal, kLeaf, kCar, kNode };

// The run functions the compiler chooses from.
Value RunConstant(CodeNode* node, LambdaFrame* lexical);
Value RunLocal(CodeNode* node, LambdaFrame* lexical);
Value RunOuterVariable(CodeNode* node, LambdaFrame* lexical);
Value RunSymbol(CodeNode* node, LambdaFrame* lexical);
Value RunForm(CodeNode* node, LambdaFrame* lexical);
Value RunClosure(CodeNode* node, LambdaFrame* lexical);
Value RunGamma(CodeNode* node, LambdaFrame* lexical);
Value RunSequence(CodeNode* node, LambdaFrame* lexical);
Value RunQuote(CodeNode* node, LambdaFrame* lexical);
Value RunIf(CodeNode* node, LambdaFrame* lexical);
Value RunWhen(CodeNode* node, LambdaFrame* lexical);
Value RunCond(CodeNode* node, LambdaFrame* lexical);
Value RunAnd(CodeNode* node, LambdaFrame* lexical);
Value RunOr(CodeNode* node, LambdaFrame* lexical);
Value RunBegin(CodeNode* node, LambdaFrame* lexical);
Value RunSet(CodeNode* node, LambdaFrame* lexical);
Value RunLet(CodeNode* node, LambdaFrame* lexical);
// A let of one local of the body's own frame given a value.
Value RunLetLocal(CodeNode* node, LambdaFrame* lexical);
Value RunWhile(CodeNode* node, LambdaFrame* lexical);
Value RunUntil(CodeNode* node, LambdaFrame* lexical);
Value RunRepeat(CodeNode* node, LambdaFrame* lexical);
Value RunCall(CodeNode* node, LambdaFrame* lexical);
Value RunFunctionCall(CodeNode* node, LambdaFrame* lexical);
Value RunPrimitive1(CodeNode* node, LambdaFrame* lexical);
Value RunPrimitive2(CodeNode* node, LambdaFrame* lexical);
Value RunPrimitive3(CodeNode* node, LambdaFrame* lexical);
Value RunPrimitiveRest(CodeNode* node, LambdaFrame* lexical);
RunFunction SmallIntegerRunner(SmallIntegerOp op, OperandKind a, OperandKind b);
RunFunction UnaryRunner(UnaryOp op, OperandKind a);
RunFunction VectorRefRunner(OperandKind a, OperandKind b);
// The run function of an if with this test: one that compares small integers in place when the
// test is a small-integer comparison, one that tests for nil in place when it is not or null?, one
// that runs the forms of an or or an and for their truth alone, else RunIf.
RunFunction IfRunner(const CodeNode* test);
