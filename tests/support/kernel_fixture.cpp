// A test fixture with the kernel memory laid out and every module inited, as the program has it.
#include "tests/support/kernel_fixture.h"

#include "kernel/memory.h"
#include "kernel/module.h"
#include "storage/settings.h"

void MemoryTest::SetUp() {
  ResetSettings();
  InitMemory();
}

void MemoryTest::TearDown() { DisposeMemory(); }

void KernelTest::SetUp() {
  ResetSettings();
  InitMemory();
  BuildModuleTable();
  ResetModuleFramework();
  BroadcastInit();
}

void KernelTest::TearDown() {
  BroadcastExit();
  DisposeMemory();
}
