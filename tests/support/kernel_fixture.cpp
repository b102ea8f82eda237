// A test fixture with the kernel memory laid out and every module inited, as the program has it.
#include "tests/support/kernel_fixture.h"

#include <windows.h>

#include <cstdio>

#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/reader.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "start/module_table.h"
#include "start/runtime_start.h"
#include "storage/settings.h"
#include "windows/frame_window.h"

void MemoryTest::SetUp() {
  ResetSettings();
  InitMemory();
}

void MemoryTest::TearDown() { DisposeMemory(); }

void KernelTest::SetUp() {
  StartModules([] {});
}

void KernelTest::StartModules(const std::function<void()>& change) {
  ResetSettings();
  SetProcessFrameTitle();
  change();
  // The table first, so that the reset reaches every module a test before this one inited.
  BuildModuleTable();
  ResetModuleFramework();
  StartRuntime();
}

// Test programs run at once on one display: a frame title of the process's own keeps each from
// taking another's frame for a first instance of itself.
void SetProcessFrameTitle() {
  snprintf(PrefSettings.title, sizeof PrefSettings.title, "Kavrel test %lu", GetCurrentProcessId());
}

void KernelTest::TearDown() {
  if (StopRuntime()) ADD_FAILURE() << "an exit hook quit";
  DestroyFrameLeftAtExit();
}

// Volatile stores are not dropped as dead.
__attribute__((noinline)) void ScrubStack() {
  volatile char area[65536];
  for (volatile char& c : area) c = 0;
}

KEr_Thrower ThrowOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KEr_Thrower& thrown) {
    return thrown;
  }
  return KEr_Thrower{NIL, NIL};
}

Value Sym(const char* name) { return InternSymbol(name); }

Value ReadForm(const char* text) {
  InputStreamString stream;
  stream.FromString(NewStringCopy(text));
  return ReadDatum(&stream);
}

TopLevelScope::TopLevelScope() {
  if (TopFrame) return;
  owner_ = true;
  TopFrame = &frame_;
  CurrentFrame = &frame_;
}

TopLevelScope::~TopLevelScope() {
  if (owner_) TopFrame = nullptr;
}

Value EvalText(const char* text) {
  TopLevelScope top;
  return Eval(ReadForm(text));
}

namespace {
void DefineQuietErrors() {
  if (IsSymbolBound(InternSymbol("quiet-errors"))) return;
  EvalText("(define quiet-errors (new-class 'quiet-errors))");
  EvalText("(quiet-errors (define (error-trap . _ignored) nil))");
}
}  // namespace

void QuietErrors() {
  DefineQuietErrors();
  EvalText("(set! Error-Handler quiet-errors)");
}

ErrorRecord QuietErrorOf(const std::function<void()>& f) {
  TopLevelScope top;
  DefineQuietErrors();
  Value toplevel = InternSymbol("toplevel");
  Restore<Value> handler(SymbolEntryOf(InternSymbol("Error-Handler"))->value, GetSymbolValue(InternSymbol("quiet-errors")));
  CatchFrame frame(toplevel);
  frame.MakeCurrent();
  try {
    f();
  } catch (const KEr_Thrower& thrown) {
    if (thrown.tag != toplevel) throw;
    return LastError;
  }
  return ErrorRecord{0, 0, NIL};
}
