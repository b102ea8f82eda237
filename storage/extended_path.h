// Paths in the system's extended form (\\?\C:\folder\name, \\?\UNC\server\share\name), which its
// wide file calls take at any length, where its ANSI calls take at most kMaxAnsiPath characters.
// The rollback journal of a file is named so when the file's path leaves no room for the journal's
// suffix: a file the ANSI calls reach always has a journal the system reaches.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

constexpr size_t kMaxAnsiPath = MAX_PATH - 1;  // characters the ANSI file calls take, without the ending zero

bool IsExtendedPath(const char* path);
// The extended form of the path's full form (relative to the current folder); empty when the
// system gives no full form or its text has characters the ANSI code page lacks.
std::string ExtendedPath(const char* path);
// The path without its extended prefix: C:\... or \\server\share\...
std::string UnextendedPath(const char* path);

// The system's file calls on a path of the runtime: the ANSI calls, and for a path in the extended
// form the wide calls on its text as the ANSI calls would read it. Failures leave the system's
// reason as the thread's last error.
HANDLE CreateFileAt(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes);
DWORD FileAttributesAt(const char* path);
bool SetFileAttributesAt(const char* path, DWORD attributes);
bool DeleteFileAt(const char* path);
