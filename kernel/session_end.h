// While Windows ends the session, and the program's log that takes what an alert would say then.
//
// Windows gives each program a few seconds to answer the end of the session (Wine five, then it asks
// the user, and no program after it is asked until someone answers): an alert that waits for the user
// would hold the end of the whole session. From the frame's question whether the session may end
// (WM_QUERYENDSESSION) to the process's end, an alert writes its texts to the program's log instead
// and answers its default button (OK); the error alert writes its message. An alert already on
// screen when the question comes is closed so (kernel/alert.h), and the application is asked and
// its exit hooks run over it (`AlertBlocksLifted`, kernel/send.h). A quit the user asked for (the
// close box, a quit of the program's own) shows its alerts as ever.
#pragma once

#include <string>

#include "kernel/send.h"

// True while the frame answers the end of the session, the exit hooks that then run included, and
// from the application's agreement until Windows tells whether the session ends.
bool SessionEnding();
// The application agreed that the session may end (the frame answered Windows' question yes), or
// Windows told whether it ends (false): until then what runs (an error going on after its alert,
// the main loop's next events) shows no alert either.
void SetSessionEndAgreed(bool agreed);
bool SessionEndAgreed();

// The session ends for the scope's life (the frame's answer to WM_QUERYENDSESSION or WM_ENDSESSION).
class SessionEndScope {
 public:
  SessionEndScope();
  ~SessionEndScope();
  SessionEndScope(const SessionEndScope&) = delete;
  SessionEndScope& operator=(const SessionEndScope&) = delete;

 private:
  bool was_;
  AlertBlocksLifted lifted_;
};

// The program's log: a text file beside the executable, named like it with the extension "log"
// (notes.exe writes notes.log), or of that name in the temporary folder when the program's folder
// refuses it. Each line is the local date and time ("2026-12-18 01:30:12 "), then the text, in the
// runtime's Windows-1252. Answers the path written, empty when neither place took the line.
std::string AppendToProgramLog(const std::string& text);
// The log's place beside the executable: the path with its extension replaced by "log".
std::string ProgramLogPath(const std::string& executablePath);
