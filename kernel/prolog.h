// The logic engine: predicates made of clauses, and queries solved depth first with a cut. A goal
// tries the clauses that kernel/clause_index.h picks for its arguments, in clause order.
#pragma once

#include "kernel/logic_terms.h"
#include "kernel/value.h"

// The exceptions by which a cut leaves the goals after it: each carries their result and the
// clause frame of the body holding the cut. KPr_Cut travels to the first goal of that body;
// there it becomes KPr_FinalCut, which ends the trial of the predicate's clauses.
struct KPr_Cut {
  bool result;
  const LambdaFrame* frame;
};
struct KPr_FinalCut {
  bool result;
  const LambdaFrame* frame;
};

// A form whose operator is a predicate is a query: t when a solution is found, whose values the
// query's variables then keep; nil when there is none.
Value CallPredicate(Value predicate, Value args, Value form);
