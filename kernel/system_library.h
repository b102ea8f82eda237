// System libraries that a few features need, loaded when one of them is first used. Under Wine a
// static import of the common dialogs library (comdlg32) loads the print spooler and, through it,
// CUPS, GnuTLS, Kerberos and D-Bus at every start: 9 MB and 50 ms that a run showing no dialog
// would pay for nothing.
#pragma once

// An entry of a system library, loaded on the first call; null when the library or the entry is missing.
void* SystemLibraryEntry(const char* library, const char* entry);

template <typename Function>
Function SystemLibraryFunction(const char* library, const char* entry) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(SystemLibraryEntry(library, entry)));
}
