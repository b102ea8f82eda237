// File dialogs (module Interfac/FileGUI): the user chooses a file to open, a file to save or a
// folder through the system's dialogs, and a language function receives the choice as a pathname.
#pragma once

#include <string>

#include "kernel/value.h"

// The filter text of the file dialogs: for each description and pattern (two strings, or parallel
// lists walked until the descriptions end) "description (pattern)", a zero byte, the pattern and a
// zero byte, then one more zero byte. Empty for a nil description.
std::string DialogFilterText(Value descriptions, Value patterns);
