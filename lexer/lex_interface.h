// The lexer's language interface: its classes, their methods and options, and two text primitives.
#pragma once

#include "kernel/value.h"

// The string with blanks, tabs and carriage returns trimmed at both ends and each run of them
// between other characters made one blank; the very string when nothing changes.
Value NormaliseWhites(Value string);
