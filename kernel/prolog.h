// The logic engine: predicates made of clauses, and queries solved depth first with a cut. A goal
// tries the clauses that kernel/clause_index.h picks for its arguments, in clause order.
//
// The solver passes continuations: a goal's step solves the goals after it before it returns, so
// the native stack and the LispStack hold every call made before the answer (a question that
// finds its answer with many calls needs `:lisp-stack` and the thread's stack sized for them).
// Every exit of a question returns: an answer, a failure, and a cut that meets failure after it,
// which returns its clause's frame to that clause as its commitment. C++ exceptions carry only
// errors and the language's throws out of the goals that raised them.
#pragma once

#include "kernel/logic_terms.h"
#include "kernel/value.h"

// A form whose operator is a predicate is a query: t when a solution is found, whose values the
// query's variables then keep; nil when there is none.
Value CallPredicate(Value predicate, Value args, Value form);
