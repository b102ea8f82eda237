// Function bodies compiled on their first call into trees of native operations, kept beside their
// functions until the function dies or its code changes.
//
// The body of a function, closure, closed gamma or syntax is compiled (kernel/body_compiler.cpp)
// into a tree of code nodes (kernel/code_nodes.h) kept in this table and run with the activation's
// frame; frames, slots, polling and the stack checks stay the evaluator's. The compiler fixes
// variable slots, the special words it knows (quote, if, when, cond, and, or, begin, set!, let,
// while, until, repeat) and calls with their argument forms; every node checks its operator symbol
// at each run as seen from CurrentSelf and hands the form to the evaluator's call table when the
// symbol names anything else. Forms of any other shape are evaluated from their lists.
//
// The check is one comparison: a node that found its symbol naming what it keeps, in the global
// context, notes CodeChanges.bindings, and takes what it keeps for as long as GlobalBindings holds
// that count. The count moves whenever a symbol whose global value was a function, a primitive or
// a special word is given another value, whenever a symbol is given another owner (SetEntryValue
// and SetEntryOwner are the only writes of those fields) and with every change of code; and
// GlobalBindings leaves it while an object is current (SetCurrentSelf). Any other case reads the
// symbol as seen from CurrentSelf, as the evaluator does. A call site that found its callee so
// keeps, with the count, the callee's body and how its slots are filled; when the callee takes
// exactly the (up to five) arguments given, the site runs a call for that count (RunDirectCall),
// which leaves every other case to RunCall and is set back to it whenever the callee changes.
// Such a call in tail position of its callee's own body (the body's last form, an if's branches,
// the last form of when, begin, cond's clauses, let, and, or) runs the body again in the caller's
// frame (RunBodyAgain): the new slots are pushed over the old, as a frame of its own would push
// them, so the LispStack bounds a runaway recursion as before, and no native frame is made. A frame
// that a closure or a logic binding names (LambdaFrame::captured) keeps its slots: the call then
// takes a frame of its own.
//
// Code nodes hold Values and pointers into their own arena, never a pointer into a block. What they
// hold is reachable from the function while the body matches its source; a running body's values
// are marked too (the Eval module's mark-roots hook), since its source may change under it. Every
// pair and variable reference a body was compiled from is marked in CodeNodeBits; SetCar, SetCdr
// and the walker count a write to a marked node in CodeChanges.writes. A body made at another
// count is compared with the copy of its source words before it runs again, and compiled anew when
// they differ; a running activation compares at each form of a body and each pass of a loop and
// goes on from the lists. Write nodes of code only through SetCar/SetCdr (or call
// NoteCodeNodeWrite). After the collector's marking, DropDeadBodies forgets the bodies of dead
// functions. A call site keeps the function it called and its body while CodeChanges.stamp
// (changed by any write to code and whenever bodies are dropped) stays the same; the count of
// bindings moves with the stamp, so a site that runs nothing between its check of the count and
// the call (arguments all leaves) checks the count alone.
//
// Primitives registered with DefineSmallIntegerOp (`+`, `-`, `=`, `/=`, `<`, `>`, `<=`, `>=`) are
// answered in place when given exactly two small integers; their two argument forms are evaluated
// before the primitive's frame would be made, which holds only because a primitive frame merely
// marks the LispStack and nothing reads the kinds of the frames a call passes through (keep it so,
// or drop the shortcut). An if whose test is such a comparison, or not or null?, tests in place and
// makes no truth value; its fast path checks its own count alone, which its slow path leaves
// current only when the test's operator was found current as well (KeepTestSeen). An if whose test
// is or or and runs the test's forms for their truth alone, and a let of one local of the frame
// stores its value without the general loop (RunLetLocal).
// Primitives registered with DefineUnaryOp (`car`, `first`, `cdr`, `not`, `null?`, `abs`) are
// answered in place when their argument is a list (any value for not, a small integer for abs), and
// `vector-ref` (DefineBinaryOp) for a vector and an index within it; other arguments take the
// primitive in its frame, so its errors are the call's. A new operation answered in place touches
// its enumerator (`SmallIntegerOp`, `UnaryOp` or `BinaryOp`, kernel/eval.h), the registration of
// its primitive, the switch that picks its runner and its answer in place (kernel/code_nodes.cpp;
// a small-integer one's answer in kernel/eval_internals.h), the compiler's choice of its node and
// leaf (kernel/body_compiler.cpp) and the lists above, which tests/architecture_check.py compares
// with the registrations. The switches over these operations, over Leaf and over OperandKind name
// every value, and the files that hold them make -Wswitch and -Wswitch-enum errors: a case
// forgotten fails the build, where a default ran the new operation as another.
// SymbolValue, SlotValue and the operand readers are forced inline: the run functions are large
// enough that the compiler would otherwise call them, and a node that calls out before running its
// last form loses the tail call. The commonest argument forms (a local, a constant, a local stepped
// by a small-integer constant, car, cdr and not of a local) are marked with their Leaf when
// compiled and read in place by calls, operations and tests, without the node's call; any value
// they do not expect (an operator rebound, a non-integer, a non-list) takes the node's run. A node
// whose operands are all leaves has a fast path that reads them in place, where nothing runs and
// nothing is raised (ReadLeaf), and makes only tail calls, so that it saves no registers; at
// anything unusual it leaves to its full run, out of line (OutOfLine). A node that takes only a
// small integer, a list or a vector reads a local's word as it stands (no value and a logic binding
// are none of those), and car of a local is an operand kind of its own. A node with a form among
// its operands reads the others in place around the form's run, in their order.
//
// Speed: bench/run.sh times the benchmarks beside CLISP and Guile, each program's work in its own
// process; kvrun with KAVREL_STATS set reports the start-up, each file's time and the collector's
// pauses. No native code is generated. On calls and list work the evaluator runs at or a little
// below the instructions of Guile 3's bytecode interpreter (bench/run.sh's vm column) and 2-5x
// slower than Guile with its JIT. A call of tak costs about 165 instructions (callgrind under
// Wine), Guile's interpreter about 190.
// Generated code would need unwind tables registered on both builds (errors and throws are C++
// exceptions) and would have to keep values where the conservative stack scan finds them. The time
// is spread over node dispatch, frames and argument pushes: reading the leaves in place took about a
// tenth off calls and list walks (most of the indirect calls, which the processor mispredicted
// when one call site ran nodes of several kinds); checking operators by the count of bindings took
// a fifth off the instructions of a call (six symbol lookups of tak's call became six comparisons).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/code_marks.h"
#include "kernel/frame.h"
#include "kernel/value.h"

struct CodeNode;

// Memory for the nodes of one body, given back all at once.
class CodeArena {
 public:
  void* Allocate(size_t bytes);

 private:
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t used_ = 0;
  size_t size_ = 0;
};

// A node of the source as the body was compiled from it, the marks bits left out.
struct SourceWords {
  uint32_t offset;
  uint32_t first;
  uint32_t second;
};

struct CompiledBody {
  Value function;   // the function, syntax or gamma whose body this is
  uint32_t writes;  // CodeChanges.writes when the body was last found to match its source
  CodeNode* root = nullptr;
  uint8_t required = 0;
  bool rest = false;
  uint16_t locals = 0;
  int active = 0;          // activations running it
  bool retired = false;    // replaced or dropped: deleted when its last activation ends
  std::vector<SourceWords> source;  // every pair and variable reference the nodes were made from
  std::vector<Value*> held;         // the fields of its nodes that hold values, kept while it runs
  CodeArena arena;
};

// Runs the body of a function, syntax or gamma whose frame is current with its slots filled.
Value RunBody(Value function, LambdaFrame* frame);
// The compiled body of a function, syntax or gamma, compiled or checked against its source now;
// null when it runs from its list.
CompiledBody* BodyFor(Value function);
// Deletes a body replaced or dropped while it ran, once its last activation has ended.
void ForgetRetiredBody(CompiledBody* body);

// An activation of a body: the body lives while one runs it.
class Activation {
 public:
  explicit Activation(CompiledBody* body) : body_(body) { body_->active++; }
  ~Activation() {
    if (--body_->active == 0 && body_->retired) ForgetRetiredBody(body_);
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

 private:
  CompiledBody* body_;
};
// After a change of code: true, with the body's count brought up to date, when the nodes it was
// made from still hold what they held.
bool SourceStillMatches(CompiledBody* body);
// True when the body still matches its source, so that a running activation may go on with it.
inline bool BodyIsCurrent(CompiledBody* body) { return body->writes == CodeChanges.writes || SourceStillMatches(body); }

// Marks the values held by the bodies that are running (their source may be gone).
void MarkRunningBodies();
// After the collector's marking: drops the bodies of dead functions and those whose source
// changed, and marks the source nodes of the others afresh.
void DropDeadBodies();
// After cells moved: rewrites by forwarded what every body keeps beside its function (the function,
// the values its nodes hold, the nodes it was made from and their words) and the table's keys, and
// marks the nodes of code afresh.
void ForwardBodies(Value (*forwarded)(Value));
// Deletes every body and clears the marks, while the memory they were made from goes.
void ForgetAllBodies();
// The compiler: a body's nodes from its source, or null when the body cannot be compiled.
std::unique_ptr<CompiledBody> CompileBody(Value function);
