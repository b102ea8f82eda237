// Packaged programs run by tests as child processes, with their start-up trace.
#include "tests/support/program_run.h"

#include <regex>

#include "kernel/callback_guard.h"
#include "tests/support/scratch_folder.h"

namespace {
constexpr int kLongestRunPolls = 600;  // 60 s
constexpr DWORD kOverrunExitCode = 99;

struct DialogSearch {
  DWORD process;
  HWND found;
};

// Enumeration procedure: stops at the first visible dialog of the searched process.
BOOL FindDialogOf(HWND window, LPARAM searched) {
  auto* search = reinterpret_cast<DialogSearch*>(searched);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[16];
  if (process != search->process || !IsWindowVisible(window) || !GetClassNameW(window, className, 16) ||
      wcscmp(className, L"#32770") != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

// Starts the command line in the folder (the test's own when empty) with its standard error, and
// its standard output too when asked, going to the file; its process handle, or null.
HANDLE StartWritingTo(std::string commandLine, const std::string& folder, const std::string& file, bool output,
                      DWORD flags, HANDLE* thread) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE written = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = written;
  if (output) startup.hStdOutput = written;
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &child);
  CloseHandle(written);
  if (!started) return nullptr;
  if (thread)
    *thread = child.hThread;
  else
    CloseHandle(child.hThread);
  return child.hProcess;
}
}  // namespace

HWND VisibleDialogOf(DWORD process) {
  DialogSearch search = {process, nullptr};
  EnumWindows(GuardedCallback<FindDialogOf>, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void AnswerProcessAlert(SeenAlert* alert) {
  if (!alert->text.empty()) return;
  HWND dialog = VisibleDialogOf(alert->process);
  if (!dialog) return;
  wchar_t text[1024];
  if (GetDlgItemTextW(dialog, alert->control, text, 1024)) alert->text = text;
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Wine starts a host program without a process handle, and answers a thread handle that is not
// one: closed, it closed whichever handle of the test's own has its number (Wine ignores the low two
// bits), such as a file the test held open.
bool RunHost(std::string commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hProcess) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return true;
}

HANDLE StartWithTrace(const std::string& program, const std::string& folder, const std::string& arguments,
                      const std::string& tracePath, DWORD flags, HANDLE* thread) {
  std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
  SetEnvironmentVariableA("KAVREL_TRACE", "1");
  HANDLE child = StartWritingTo(command, folder, tracePath, false, flags, thread);
  SetEnvironmentVariableA("KAVREL_TRACE", nullptr);
  return child;
}

HANDLE StartWithOutput(std::string commandLine, const std::string& folder, const std::string& outputFile) {
  return StartWritingTo(commandLine, folder, outputFile, true, 0, nullptr);
}

std::string ReadTrace(const std::string& tracePath) {
  std::string text;
  for (char c : ReadWholeFile(tracePath))
    if (c != '\r') text += c;
  return text;
}

std::string TextOfOneLogLine(const std::string& log) {
  static const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ([^\\r\\n]*)\\r\\n");
  std::smatch match;
  return std::regex_match(log, match, line) ? match[1].str() : "not one dated line: " + log;
}

std::string TraceUntilEnded(HANDLE child, const std::string& tracePath, const std::function<void(DWORD processId)>& poll) {
  DWORD processId = GetProcessId(child);
  for (int i = 0; i < kLongestRunPolls && WaitForSingleObject(child, kPollMilliseconds) == WAIT_TIMEOUT; i++)
    if (poll) poll(processId);
  if (WaitForSingleObject(child, 0) == WAIT_TIMEOUT) TerminateProcess(child, kOverrunExitCode);
  WaitForSingleObject(child, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  return "exit " + std::to_string(code) + "\n" + ReadTrace(tracePath);
}

std::string TraceOfRun(const std::string& program, const std::string& folder,
                       const std::function<void(DWORD processId)>& poll, const std::string& arguments) {
  std::string tracePath = folder + "trace.txt";
  HANDLE child = StartWithTrace(program, folder, arguments, tracePath);
  if (!child) return "not started";
  return TraceUntilEnded(child, tracePath, poll);
}
