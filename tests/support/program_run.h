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
constexpr int kLongestRunPolls = 600;  // 60 s
// TraceOfRun's two ends, for runs that watch the program otherwise: the program started with the
// process creation flags and its trace going to the folder's trace.txt (false when it cannot
// start), and once it has ended (it is ended with exit code 99 when it still runs), its trace.
bool StartTraced(const std::string& program, const std::string& folder, const std::string& arguments, DWORD flags,
                 PROCESS_INFORMATION* child);
std::string EndTraced(const std::string& folder, PROCESS_INFORMATION* child);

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
