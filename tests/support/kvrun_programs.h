// kvrun programs that tests start beside one another in a scratch folder of theirs.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

// Writes NAME.kv in the folder and starts kvrun on it there, its output going to NAME.out; answers
// its process handle, which the caller closes, or null when it could not start.
HANDLE StartKvrun(const ScratchFolder& scratch, const std::string& name, const std::string& source);
// The start of the source of a program that works at once with others: it makes the file
// ready-NAME, then waits until the file go exists.
std::string HeldUntilGo(const std::string& name);
// Makes the file go once every named program has made its ready-NAME; false, without go, when one
// has not within WaitFor's time.
bool GoWhenReady(const ScratchFolder& scratch, const std::vector<std::string>& names);

// A test of kvrun programs that run in its scratch folder: those it keeps in programs_ are ended at
// its end, if still running.
class KvrunProgramsTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Waits up to `wait` ms for every program kept to end, then ends any still running and forgets
  // them all; whether they all ended.
  bool EndAll(DWORD wait);

  ScratchFolder scratch;
  std::vector<HANDLE> programs_;
};
