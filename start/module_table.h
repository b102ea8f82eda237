// The one ordered list of the runtime's modules: every floor's modules, so it lives at the start.
#pragma once

// Fills ModuleTable from the list and names each module's dependencies; idempotent.
void BuildModuleTable();
