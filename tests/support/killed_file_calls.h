// Programs killed at an exact file call: tests/helpers/file_call_killer.cpp, loaded into the program
// before it runs, ends it right after its k-th call that opens, deletes or renames a file whose
// path holds a given text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

constexpr DWORD kKilledAtCallCode = 3;  // the exit code of a program ended at its chosen call

// Runs the program in the folder as TraceOfRun does, with `poll` called about every 100 ms, and ends
// it once its killAt-th call (from 1) on a path holding `pathPart` (in any case) has returned: its
// trace, the exit code first ("exit 3" when it was ended there).
std::string RunKilledAtFileCall(const std::string& program, const std::string& folder, const std::string& arguments,
                                const std::string& pathPart, int killAt,
                                const std::function<void(DWORD processId)>& poll = nullptr);
