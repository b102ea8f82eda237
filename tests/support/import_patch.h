// Replaces a function this program imports from a DLL, for every call the program's own code makes
// through its import table, for as long as the object lives: a test sees what the code under test
// asks of the system.
#pragma once

#include <windows.h>

// The calling convention of a stand-in for one of Win32's own functions: our code calls it through
// the import table as it would call the system's, so it is no callback.
#define STAND_IN WINAPI

class ImportReplacement {
 public:
  ImportReplacement(const char* dll, const char* function, void* replacement);
  ~ImportReplacement();
  ImportReplacement(const ImportReplacement&) = delete;
  ImportReplacement& operator=(const ImportReplacement&) = delete;

  // The function that was there; null when the program imports no such function.
  void* Original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};
