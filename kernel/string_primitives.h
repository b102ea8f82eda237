// The string primitives of the language: building, converting, comparing, searching and stripping text.
#pragma once

#include "kernel/module.h"

// Registers the 46 string primitives; called by the init hook of Kernel/KString.
void RegisterStringPrimitives(Module& module);
