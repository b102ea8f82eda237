// The program units of an application: its source files read with the runtime's reader and
// encoded in the binary coding, one unit each, numbering symbols in one table for all of them.
#include "packaging/unit_compiler.h"

#include "kernel/number.h"
#include "kernel/restore.h"
#include "kernel/symbol.h"
#include "kernel/unit_encoder.h"
#include "packaging/form_reader.h"
#include "packaging/packaging_error.h"

CompiledUnits CompileUnits(const std::vector<std::string>& sources) {
  CompiledUnits compiled;
  UnitEncoder encoder({}, true);
  Value loadedFile = InternSymbol("Loaded-File");
  for (size_t i = 0; i < sources.size(); i++) {
    std::string text = ReadFileBytes(sources[i]);
    std::string name = sources[i].substr(sources[i].find_last_of("\\/") + 1);
    Restore<Value> unit(SymbolEntryOf(loadedFile)->value, MakeFixnum(static_cast<int32_t>(i)));
    FormReader reader(name, text);
    Value form;
    while (reader.Next(&form)) WithKernelErrors(reader.Place(), [&] { encoder.Encode(form); });
    std::vector<uint8_t> bytes = encoder.TakeBytes();
    compiled.units.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> symbols = encoder.SymbolResource();
  compiled.symbols.assign(symbols.begin(), symbols.end());
  return compiled;
}
