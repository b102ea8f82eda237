// The application object (module KAppl): documents and activation reach it as events, and its
// creator is the default creator of new files.
//
// Events that come from outside at any moment (the application's documents, `suspend` and `resume`,
// sent when another program takes the front or gives it back, and the views' `activate` and
// `deactivate` of the same change) are steps with their own catches for toplevel and cancel
// (`SendAsOwnStep`, windows/event.h): their errors end there, not in the process or handler whose
// Win32 call they arrived in.
#pragma once

#include <string>

#include "kernel/value.h"
#include "storage/file_spec.h"

// Each document's event, start-appl, suspend and resume end on their own: an error of the handler
// has been shown (or given to the Error-Handler) when they return, and a throw to toplevel or
// cancel ends there; a quit or a throw to another tag goes on. suspend and resume arrive inside
// whatever the program is doing when another program takes the front or gives it back.

// open-folder for an existing folder, open-file with the file's type for an existing file; false
// when the path names neither. Nothing is sent while Appl is NIL.
bool OpenDocument(FileSpec& spec);
// print-file with the file's type for an existing file; false when there is none.
bool PrintDocument(FileSpec& spec);
// start-appl, once in the life of the program.
void SendStartAppl();
// Nothing is sent without an application object.
void SendResume();
void SendSuspend();
// The value of creator as seen from the application object; NIL without one.
Value GetApplCreator();
// Opens every document named in the program's command line (blanks between names, a quoted name
// may hold blanks), each under its long name, then those that arrived before, then sends start-appl.
void OpenCommandLineFiles(const std::string& commandLine);
// A document that a second start, a DDE command or a drop brought: opened (or printed) at once
// when the application can take it, else kept. The kept ones open in the order they came, as soon
// as it can: after the documents of the program's own command line, at the pump's pass after an
// alert is answered or a parked throw delivered, once Appl is set.
void ReceiveDocument(const std::string& path, bool print);
// The documents of a command line that a second instance handed over, each under its long name.
void OpenHandedOverFiles(const std::string& commandLine);
// [open("path")] or [print("path")]; false for any other command.
bool ExecuteDdeCommand(const std::string& command);
