// Packaged programs run by tests as child processes, with their start-up trace.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Runs the program in the folder with its start-up trace and answers the trace, its exit code
// first ("exit N\n..."); "not started" when it could not start. `arguments` follow the program's
// quoted path on its command line. While the program runs, `poll`
// (when given) is called with its process id about every 100 ms. A program still running after
// 60 s is ended with exit code 99.
std::string TraceOfRun(const std::string& program, const std::string& folder,
                       const std::function<void(DWORD processId)>& poll = nullptr,
                       const std::string& arguments = "");

constexpr DWORD kPollMilliseconds = 100;

// Starts the program in the folder with its start-up trace going to the file `tracePath`, without
// waiting for it; `arguments` follow its quoted path, `flags` are the process creation flags.
// Answers its process handle, which the caller closes, or null when it could not start; with
// `thread`, its main thread's handle too, which the caller closes as well.
HANDLE StartWithTrace(const std::string& program, const std::string& folder, const std::string& arguments,
                      const std::string& tracePath, DWORD flags = 0, HANDLE* thread = nullptr);
// Starts the command line in the folder (the test's own when empty) with its standard output and
// error going to the file `outputFile`, without waiting for it. Answers its process handle, which
// the caller closes, or null when it could not start.
HANDLE StartWithOutput(std::string commandLine, const std::string& folder, const std::string& outputFile);
// Waits for the started program as TraceOfRun does, polling, and closes its handle: its exit code
// and trace as TraceOfRun answers them.
std::string TraceUntilEnded(HANDLE child, const std::string& tracePath,
                            const std::function<void(DWORD processId)>& poll);
// A trace file as written so far, without carriage returns.
std::string ReadTrace(const std::string& tracePath);
// The text of a program's log of one dated line ("2026-12-18 01:30:12 text", ended by CR LF): what
// follows the date and time; the whole log, marked, when it is not one such line.
std::string TextOfOneLogLine(const std::string& log);

// An alert shown by a child process: the text of its control `control`, empty until one was seen.
struct SeenAlert {
  DWORD process;
  int control;
  std::wstring text;
};
// Answers the first visible dialog of the alert's process with OK and keeps the control's text;
// nothing while none is up.
void AnswerProcessAlert(SeenAlert* alert);
// The first visible dialog of the process, or null.
HWND VisibleDialogOf(DWORD process);

// Starts a host program (Wine runs those too); false when it cannot be started. Neither its end
// nor its exit code comes through, so callers wait for what it makes.
bool RunHost(std::string commandLine);
