// The one ordered list of the runtime's modules and the modules each must be inited after.
#include "start/module_table.h"

#include "start/module_list.h"

namespace {
struct ModuleEntry {
  Module* module;
  Module* dependencies[3];
};

// The broadcasts visit the modules in table order (pre-init, init and the hooks broadcast to
// the inited; exit runs newest inited first); a module's init hook first runs those of the
// modules it names here, so that init follows the dependencies. start/module_list.h names each
// module's file.
const ModuleEntry kModuleOrder[] = {
    {&LexerLexInterfaceModule, {&PersistModule}},
    {&InterfacPictureModule, {&WindowModule}},
    {&KernelObjectModule, {}},
    {&KApplModule, {&InterfacResourceModule}},
    {&PersistModule, {&KernelObjectModule}},
    {&KernelStreamModule, {&PersistModule}},
    {&KernelDatabaseModule, {}},
    {&InterfacFileModule, {&InterfacPathnameModule}},
    {&InterfacFileGUIModule, {&InterfacPathnameModule}},
    {&InterfacPathnameModule, {}},
    {&InterfacKLoadModule, {}},
    {&InterfacKLSFileModule, {&PersistModule}},
    {&InterfacResourceModule, {&InterfacKLSFileModule}},
    {&KernelCompareModule, {}},
    {&InterfacCaptionModule, {&WindowModule}},
    {&InterfacCheckboxModule, {&WindowModule}},
    {&InterfacChoiceModule, {&WindowModule}},
    {&InterfacClippingModule, {&WindowModule}},
    {&InterfacColorModule, {&WindowModule}},
    {&InterfacDragModule, {&WindowModule}},
    {&InterfacDrawingModule, {&WindowModule}},
    {&InterfacEffectsModule, {&WindowModule}},
    {&InterfacEventModule, {&KApplModule}},
    // The font list is sorted at init: the sort's array is marked by the list module's hook, which
    // runs only once that module is inited.
    {&InterfacFontModule, {&WindowModule, &KernelKStringModule, &KernelListModule}},
    {&InterfacGrafportModule, {&WindowModule}},
    {&InterfacKeyboardModule, {}},
    {&InterfacMenuModule, {&PersistModule, &InterfacResourceModule}},
    // The movie module closes its views at its exit, which draws: the pen module (after the window
    // module) must still be there.
    {&InterfacMovieModule, {&InterfacPenModule, &InterfacPathnameModule}},
    {&InterfacPenModule, {&WindowModule}},
    {&InterfacKLWTextCloneModule, {&KPlainTextModule}},
    {&KLWTextXmlModule, {&KPlainTextModule}},
    {&KMouseModule, {&WindowModule}},
    {&KPlainTextModule, {&WindowModule}},
    {&KTextModule, {&KPlainTextModule, &KernelDatabaseModule}},
    {&InterfacScrollModule, {&WindowModule}},
    {&InterfacTableModule, {&WindowModule}},
    {&WindowModule, {&PersistModule, &InterfacEventModule}},
    {&KernelBindingModule, {}},
    {&KernelDefineModule, {}},
    {&KernelErrorModule, {}},
    {&KernelEvalModule, {}},
    {&KernelHashModule, {}},
    {&InterfacHeapModule, {&KKTypeDispatcherModule}},
    {&KernelListModule, {}},
    {&KernelLogicalModule, {}},
    {&KernelMemoryModule, {}},
    {&KernelNumberModule, {&KKTypeDispatcherModule}},
    {&KernelKArrayModule, {&KKTypeDispatcherModule}},
    {&KKTypeDispatcherModule, {}},
    {&KernelPrinterModule, {}},
    {&KernelPrologModule, {&KKTypeDispatcherModule}},
    {&KernelKStringModule, {}},
    {&KernelReaderModule, {}},
    {&KernelRecycleModule, {}},
    {&KernelSetModule, {}},
    {&KernelSymbolModule, {}},
    {&KernelTypeModule, {}},
    {&KernelVectorModule, {&KKTypeDispatcherModule}},
    {&KernelWalkerModule, {}},
    {&InterfacBootingModule, {}},
    {&InterfacKAlertModule, {}},
    {&InterfacEncodingModule, {}},
    {&InterfacMorvaModule, {&WindowModule}},
    {&KernelFormatModule, {}},
    {&InterfacInternetModule, {}},
    {&InterfacIntlModule, {}},
    {&KApplicationModule, {}},
    {&InterfacKCompressModule, {}},
    {&InterfacKExprModule, {}},
    {&KernelKprocessModule, {}},
    {&InterfacPrintingModule, {&WindowModule}},
    {&KernelProfilerModule, {}},
    {&ScrapModule, {}},
    {&KernelSearchModule, {}},
    {&InterfacSoundModule, {&InterfacEventModule}},
    {&InterfacTimeModule, {}},
    {&InterfacPointModule, {}},
    {&InterfacPolyModule, {&WindowModule}},
    {&InterfacRectModule, {}},
    {&InterfacRegionModule, {}},
};
}  // namespace

void BuildModuleTable() {
  if (ModuleTable.count) return;
  for (const ModuleEntry& entry : kModuleOrder) {
    ModuleTable.modules[ModuleTable.count++] = entry.module;
    for (Module* dependency : entry.dependencies)
      if (dependency) entry.module->AddDependency(dependency);
  }
}
