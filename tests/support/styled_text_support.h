// Styled text views in tests: a class of them with the handlers text views need, and the check of
// the invariants of their style runs.
#pragma once

#include <string>

class ObjText;

// The class stx: an obj-text with the handlers of the plain text views' class txt; (styled-view
// name parent v h width height) makes one; fstx, a stx that takes the keys and the focus as an
// application's field does and keeps its undo records in `undos`, (styled-field name parent v h
// width height property...) makes one; (type-keys view string) types a string into a view.
extern const char kStyledLibrary[];
// The class stx alone, as tests of what styled views draw make them: an obj-text with the slots a
// view is made with and an adjust-scroll that does nothing. Not with kStyledLibrary, which defines
// its own.
extern const char kStyledViewClass[];

// Every run's entry is in the table and counted once per run holding it, plus once as the pending
// style; nothing at 0 stays in the table; the runs cover the text in order up to the sentinel.
// Empty when all hold, else the faults found.
std::string RunFaults(const ObjText* t);
// The runs as "(start end font size)" each, in order.
std::string FontRuns(const ObjText* t);
