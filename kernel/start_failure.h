// A start that ends before the application runs: the step it ended at and the cause, said in the
// program's log and by the process's exit status.
//
// The program's entry opens the start; the main loop's beginning, or the quit that ends the start,
// closes it. While it is open, a step that cannot go on reports itself before it quits (or ends the
// process): a dated line in the program's log (AppendToProgramLog, kernel/session_end.h) names the
// step the start was at and the cause, the system's error included, and the entry then ends the
// process with kStartFailedStatus. The first report stands. What quits the start on purpose reports
// nothing and the program ends with 0: a hand-over to a first instance, a unit that quits, the frame
// closed while the units load. Outside a start (kvrun, the tests' fixtures, which tell a quit of
// their own) nothing is reported and no alert is added.
#pragma once

#include <windows.h>

#include <string>

constexpr int kStartFailedStatus = -1;  // as when the application's resources cannot be opened

void OpenStart();
void CloseStart();
// The step the start is at, named in its report: the entry and the boot name each as they begin it.
void SetStartStep(const char* step);
// Reports that the start ends for `cause`: its line in the program's log, and its trace.
void ReportStartFailure(const std::string& cause);
// Reports it and shows it in the alert of one message (6100) where an alert can be shown: for the
// steps that have no alert of their own. The quit that follows is the caller's.
void ShowStartFailure(const std::string& cause);
// A report was made in this run.
bool StartFailed();
// "system error N: the system's text"; "no system error given" for 0.
std::string SystemErrorText(DWORD code);
