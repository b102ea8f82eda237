// The module framework: the module table, the inited list, the message filters and the broadcasts.
#include "kernel/module.h"

#include "kernel/trace.h"

ModuleTableType ModuleTable;
Module* InitedModules = nullptr;

static struct {
  Module* entries[kMaxMessageFilters];
  int16_t count;
} MessageFilterTable;

Module::Module(const char* path) : path_(path) {}

void Module::AddDependency(Module* module) {
  if (dependencyCount_ < kMaxDependencies) dependencies_[dependencyCount_++] = module;
}

void Module::AddMessageFilter(Module* object) {
  if (MessageFilterTable.count < kMaxMessageFilters)
    MessageFilterTable.entries[MessageFilterTable.count++] = object;
}

// Sets the flag before visiting the dependencies, so that a dependency cycle ends.
void Module::Init() {
  inited_ = 1;
  for (int i = 0; i < dependencyCount_; i++)
    if (!dependencies_[i]->inited_) dependencies_[i]->Init();
  nextInited_ = InitedModules;
  InitedModules = this;
  Trace("init %s", path_);
}

void Module::Exit() { inited_ = 0; }

void BroadcastPreInit() {
  for (int i = 0; i < ModuleTable.count; i++)
    if (!ModuleTable.modules[i]->IsInited()) ModuleTable.modules[i]->PreInit();
}

void BroadcastInit() {
  for (int i = 0; i < ModuleTable.count; i++)
    if (!ModuleTable.modules[i]->IsInited()) ModuleTable.modules[i]->Init();
}

// Newest first; the module is unlinked before its hook runs, so a hook that throws leaves the
// list holding only the modules whose exit hooks were skipped.
void BroadcastExit() {
  while (InitedModules) {
    Module* m = InitedModules;
    InitedModules = m->nextInited_;
    m->nextInited_ = nullptr;
    if (m->inited_) {
      Trace("exit %s", m->path_);
      m->Exit();
    }
  }
}

template <typename Hook>
static void ForEachInited(Hook hook) {
  for (int i = 0; i < ModuleTable.count; i++)
    if (ModuleTable.modules[i]->IsInited()) hook(ModuleTable.modules[i]);
}

void BroadcastMarkRoots() { ForEachInited([](Module* m) { m->MarkRoots(); }); }
void BroadcastIdle() { ForEachInited([](Module* m) { m->Idle(); }); }
void BroadcastDeactivate() { ForEachInited([](Module* m) { m->Deactivate(); }); }
void BroadcastActivate() { ForEachInited([](Module* m) { m->Activate(); }); }
void BroadcastError() { ForEachInited([](Module* m) { m->OnError(); }); }
void BroadcastBeforeCommand() { ForEachInited([](Module* m) { m->BeforeCommand(); }); }
void BroadcastBeforeAlert() { ForEachInited([](Module* m) { m->BeforeAlert(); }); }

bool FilterWindowMessage() {
  for (int i = 0; i < MessageFilterTable.count; i++)
    if (MessageFilterTable.entries[i]->FilterMessage()) return true;
  return false;
}

void ResetModuleFramework() {
  for (int i = 0; i < ModuleTable.count; i++) {
    ModuleTable.modules[i]->inited_ = 0;
    ModuleTable.modules[i]->nextInited_ = nullptr;
  }
  InitedModules = nullptr;
  MessageFilterTable.count = 0;
}
