// Programs killed at an exact file call: started suspended, the program loads the killer library
// in a thread of its own (which also makes the process ready: its imports are bound first), and
// only then runs.
#include "tests/support/killed_file_calls.h"

#include "tests/support/program_run.h"

namespace {

// The killer library loaded into the suspended program and armed there; false when it could not be.
bool LoadKiller(HANDLE process) {
  std::wstring path = KAVREL_FILE_CALL_KILLER;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  const SIZE_T size = (path.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process, remote, path.c_str(), size, nullptr)) return false;
  auto* load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  HANDLE armed = OpenEventA(SYNCHRONIZE, FALSE, ("kavrel-file-call-killer-" + std::to_string(GetProcessId(process))).c_str());
  if (armed) CloseHandle(armed);
  return armed != nullptr;
}

}  // namespace

std::string RunKilledAtFileCall(const std::string& program, const std::string& folder, const std::string& arguments,
                                const std::string& pathPart, int killAt,
                                const std::function<void(DWORD processId)>& poll) {
  SetEnvironmentVariableA("KAVREL_KILL_PATH", pathPart.c_str());
  SetEnvironmentVariableA("KAVREL_KILL_AT", std::to_string(killAt).c_str());
  const std::string tracePath = folder + "trace.txt";
  HANDLE thread = nullptr;
  HANDLE child = StartWithTrace(program, folder, arguments, tracePath, CREATE_SUSPENDED, &thread);
  SetEnvironmentVariableA("KAVREL_KILL_PATH", nullptr);
  SetEnvironmentVariableA("KAVREL_KILL_AT", nullptr);
  if (!child) return "not started";
  const bool armed = LoadKiller(child);
  if (armed)
    ResumeThread(thread);
  else
    TerminateProcess(child, 1);
  CloseHandle(thread);
  std::string trace = TraceUntilEnded(child, tracePath, armed ? poll : nullptr);
  return armed ? trace : "the killer library could not be loaded";
}
