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

namespace {

// Starts the child with the task in its environment; null when it cannot start.
HANDLE StartChild(const char* filter, const char* variable, const std::string& task) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  SetEnvironmentVariableA(variable, task.c_str());
  std::string command = "\"" + std::string(program) + "\" --gtest_filter=" + filter;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(variable, nullptr);
  if (!started) return nullptr;
  CloseHandle(child.hThread);
  return child.hProcess;
}

DWORD EndOfChild(HANDLE child) {
  if (!child) return ~0u;
  if (WaitForSingleObject(child, kChildTimeout) != WAIT_OBJECT_0) TerminateProcess(child, 1);
  DWORD code = ~0u;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  return code;
}

}  // namespace

DWORD RunChildTest(const char* filter, const char* variable, const std::string& task) {
  return EndOfChild(StartChild(filter, variable, task));
}

std::vector<DWORD> RunChildTests(const char* filter, const char* variable, const std::vector<std::string>& tasks) {
  std::vector<HANDLE> children;
  for (const std::string& task : tasks) children.push_back(StartChild(filter, variable, task));
  std::vector<DWORD> codes;
  for (HANDLE child : children) codes.push_back(EndOfChild(child));
  return codes;
}
