// A test fixture with the kernel memory laid out and every module inited, as the program has it.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "kernel/error.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Stops the runtime; an exit hook that quits fails the test.
  void TearDown() override;
  // Starts the runtime afresh with the test settings, as `change` changes them.
  void StartModules(const std::function<void()>& change);
};

// Gives the settings a frame title of this process's own.
void SetProcessFrameTitle();

// Memory alone, without the modules: for tests of the zones and allocators.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Makes a bottom frame on the caller's stack the program's TopFrame while it lives (when there is
// none), so that catches, closures and the collector's stack scan work as they do in the program.
class TopLevelScope {
 public:
  TopLevelScope();
  ~TopLevelScope();

 private:
  LambdaFrame frame_;
  bool owner_ = false;
};

// Wipes the stack below the caller: Values made in frames of their own leave no stray copy there
// that the conservative scan of the native stack would take for a reference.
void ScrubStack();

// The language throw that f ends in; tag and value are NIL when f ends normally.
KEr_Thrower ThrowOf(const std::function<void()>& f);

// The kernel error that ends f, reported to an Error-Handler whose error-trap shows nothing (no
// alert); kind 0 when f ends without one.
ErrorRecord QuietErrorOf(const std::function<void()>& f);

// The symbol of the name, interned.
Value Sym(const char* name);
// The first datum of a program text, as the reader reads it.
Value ReadForm(const char* text);
// Reads and evaluates a program text of one form at the top level.
Value EvalText(const char* text);
// Errors go to a handler that does nothing, so that thousands of them need no alert.
void QuietErrors();
