// The one ordered list of the runtime's modules: every floor's modules, so it lives at the start.
//
// Each module's file defines its `Module` object with internal linkage and exports
// `Module& <Name>Module = module;`, declared with its file in start/module_list.h (which the module
// files do not include: the start sits above them); tests/module_list_check.sh keeps the list whole
// and its files true. The list is entered into the `ModuleTable` by `BuildModuleTable()` at program
// entry, so that nothing depends on the order of static construction.
#pragma once

// Fills ModuleTable from the list and names each module's dependencies; idempotent.
void BuildModuleTable();
