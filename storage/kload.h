// Program-unit loading (module Interfac/KLoad): the symbol-number table of binary units, built
// from a 'SYMB' resource, and the evaluation of every form of a unit held in a handle or a file.
#pragma once

#include "kernel/heap.h"
#include "kernel/value.h"

// Replaces the symbol-number table by one built from a 'SYMB' handle (a big-endian signed count,
// then that many zero-ended names), or leaves none for handle 0. A count below 0, or names that
// do not all end inside the handle, are kernel error 2 with the count (nil for a handle shorter
// than the count); no room for the table is kernel error 9. Either way no table is left. A name
// that begins with ':' is bound to itself. The handle is released when it is a resource's.
void SetSymbolsTable(Handle symbols);

// Evaluates every form of the handle's bytes at the global context, with Loaded-File bound to the
// unit and the event flag raised; the handle is left as it was. An empty handle does nothing. A
// closing parenthesis, dot or brace where a form should begin is kernel error 25.
void LoadFromHandle(Handle unit, Value unitName);
