// The clauses of a predicate that a call may match, picked by an argument bound at the call.
//
// A call tries its predicate's clauses in order, passing over those that cannot match. A symbol, a
// small integer and nil are their own keys, and any pair has the key of pairs; other values and
// unbound variables have none. A predicate of fewer than kIndexedFrom clauses is walked, passing
// over each clause whose head's first argument has a key other than the call's first argument's.
// For a predicate of kIndexedFrom clauses or more, the leftmost argument of the call that has a
// key picks the clauses whose head holds there the same key or something that may be equal to it
// (a variable, a string, a number of another kind, or no argument at all for a shorter head), in
// clause order: no other clause can match. A place where every head is of the second kind tells
// nothing and the next argument with a key is tried; a call with no argument of use walks the
// clause list. A call with a list there is narrowed further by one element of the list (among its
// first four, the one that parts the heads best): the clauses whose head holds there a list with
// the same key at that element, or a list that ends before it where the call's does, and those
// open there (a variable in the list at or before that element, or no list).
//
// The index of each argument place is made at the first call that needs it and kept beside the
// predicate, in a table keyed by the first pair of its clause list (a predicate's clauses are only
// ever appended). Clauses appended later, also while a call runs over the predicate, are indexed
// when a call reaches the end of what was indexed, so that the call meets them after the others,
// as a walk of the list does. After the collector's marking, the indexes of dead clause lists go;
// the indexes that running calls use are marked, so that a predicate redefined while a call runs
// over it lives until the call ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/frame.h"
#include "kernel/value.h"

struct ArgumentIndex;
struct PredicateIndex;

class ClauseCandidates {
 public:
  // args: the call's argument array (EvalGoalArgs), read in the goal's frame.
  ClauseCandidates(Value predicate, const Value* args, LambdaFrame* goalFrame);
  ~ClauseCandidates();
  ClauseCandidates(const ClauseCandidates&) = delete;
  ClauseCandidates& operator=(const ClauseCandidates&) = delete;
  // The next clause that may match; NIL when there is none.
  Value Next();

 private:
  Value pair_;  // walking the list: the pair of the clause handed out last, or NIL before the first
  Value first_;
  Value firstKey_ = NO_VALUE;  // walking the list: the key of the call's first argument, if any
  PredicateIndex* index_ = nullptr;  // with an index: the predicate's, the place's and the key
  ArgumentIndex* place_ = nullptr;
  Value key_ = NO_VALUE;
  const std::vector<uint32_t>* keyed_ = nullptr;  // the clause numbers under the key, once there are any
  size_t nextKeyed_ = 0;
  size_t nextOpen_ = 0;
};

// Appends a clause to a predicate's clause list (NIL for none) and answers the list. The last pair
// of the list appended to last is kept, so that clauses defined one after another are appended
// without walking the list.
Value AppendClause(Value clauses, Value clause);

// The collector's part: the clause lists of the indexes in use are marked; after marking, the
// indexes of dead lists are dropped; all of them go with the memory.
void MarkClauseIndexesInUse();
void DropDeadClauseIndexes();
void ForgetClauseIndexes();
// After cells moved: rewrites every value the indexes keep beside the clause lists (the lists they
// are keyed by, their clauses and last pairs, the list appended to last) by forwarded.
void ForwardClauseIndexes(Value (*forwarded)(Value));
