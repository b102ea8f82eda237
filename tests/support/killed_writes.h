// Writes killed part-way: a hook of the file layer that ends the process at its k-th write, and a
// child run of the test program itself in which to do so.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr UINT kKilledCode = 3;  // the exit code of a child ended at its chosen write

// Counts every write of the file layer from now on; at the killAt-th (none when 0) it writes half
// of it and ends the process with kKilledCode.
void KillAtWrite(int killAt);
void StopCountingWrites();
int WritesCounted();

// Runs this test program with only the tests of the filter, the task in the environment variable;
// answers the child's exit code, or ~0 when it cannot start or is still running after a minute.
DWORD RunChildTest(const char* filter, const char* variable, const std::string& task);
// The same for many tasks, each in a child of its own, the children running side by side (a Wine
// process takes most of a second to start, mostly waiting): the exit codes in the tasks' order.
std::vector<DWORD> RunChildTests(const char* filter, const char* variable, const std::vector<std::string>& tasks);
