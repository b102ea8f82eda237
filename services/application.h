// Programs and documents started through the system, shortcut files, Start-menu program groups and
// items, and default values of keys under HKEY_CLASSES_ROOT (module KApplication).
#pragma once

#include <windows.h>

#include <string>

#include "kernel/value.h"

// Opens the document with its associated program when one is given (the process information
// zeroed, no wait), else starts the program and, unless quitting, waits until it is idle. With quit
// set the program ends (KEr_Quit) once the start succeeded. False when nothing could be started.
bool RunProgram(const std::string& programPath, const std::string& documentPath, bool quit,
                PROCESS_INFORMATION* process);

// The shortcut pathname's path, ".LNK" appended unless it ends in ".lnk", saved as a shortcut to
// the target, replacing any file there.
bool CreateAliasFile(Value shortcut, Value target);

// The group folder under the current user's Programs folder, made when missing.
void AddProgramGroup(const std::string& group);
// The item's shortcut in the group folder (which must exist), replacing any file there.
bool AddProgramItem(Value target, const std::string& group, const std::string& item);
// Deletes the item's shortcut, and the group folder once nothing is left in it.
void RemoveProgramItem(const std::string& group, const std::string& item);
