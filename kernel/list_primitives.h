// The list primitives of the language: accessors, constructors, searches, rearrangements, property lists, loops.
#pragma once

#include "kernel/module.h"

// Registers the list and sort primitives; called by the init hook of Kernel/List.
void RegisterListPrimitives(Module& module);
