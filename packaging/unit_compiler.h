// The program units of an application: its source files read with the runtime's reader and
// encoded in the binary coding, one unit each, numbering symbols in one table for all of them.
#pragma once

#include <string>
#include <vector>

struct CompiledUnits {
  std::vector<std::string> units;  // 'Load' 0, 1, 2, ... in the order of the sources
  std::string symbols;             // 'SYMB' 0
};

// Strings and symbol names keep their bytes (Windows-1252 text, which the runtime reads as it
// is). While a source is read, Loaded-File holds its unit's number, as it does when the unit is
// loaded. A PackagingError names the file and line of a form that cannot be read or encoded.
CompiledUnits CompileUnits(const std::vector<std::string>& sources);
