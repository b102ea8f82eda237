// Writes killed part-way: a hook of the file layer that ends the process at its k-th write, and a
// child run of the test program itself in which to do so.
#include "tests/support/killed_writes.h"

#include "storage/file_transaction.h"

namespace {

constexpr DWORD kChildTimeout = 60000;

int writes, chosen;

void OnWrite(ObjFile& file, const void* bytes, uint32_t count) {
  if (++writes != chosen) return;
  if (count) file.WriteData(bytes, count / 2);
  TerminateProcess(GetCurrentProcess(), kKilledCode);
}

}  // namespace

void KillAtWrite(int killAt) {
  writes = 0;
  chosen = killAt;
  SetFileWriteHook(OnWrite);
}

void StopCountingWrites() { SetFileWriteHook(nullptr); }

int WritesCounted() { return writes; }

DWORD RunChildTest(const char* filter, const char* variable, const std::string& task) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  SetEnvironmentVariableA(variable, task.c_str());
  std::string command = "\"" + std::string(program) + "\" --gtest_filter=" + filter;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(variable, nullptr);
  if (!started) return ~0u;
  if (WaitForSingleObject(child.hProcess, kChildTimeout) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  DWORD code = ~0u;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}
