// Symbols that modules besides their owner read: each is interned by the module named, at its init,
// and read by the others once every module has started.
#pragma once

#include "kernel/value.h"

// The Walker's: the forms the reader wraps quoted data in, that quasiquote looks into, and that
// define and the Prolog clauses build for the walker to compile.
struct FormSymbols {
  Value lambda, newClause, quote, quasiquote, unquote, unquoteSplicing;
};
extern FormSymbols formSymbols;

// The Error module's: the tags of a throw to the top level and of a cancel.
extern Value ToplevelSymbol, CancelSymbol;

// The slots': Loaded-File, bound to the unit being loaded.
extern Value LoadedFileSymbol;

// Persist's: configuration, the configuration of a class or an instance.
extern Value ConfigurationSymbol;
