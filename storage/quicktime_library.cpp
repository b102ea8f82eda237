// QuickTime for Windows, loaded at run time: its library and its routines.
#include "storage/quicktime_library.h"

#include <windows.h>

// Loads QuickTime at run time and fills one global table of routine pointers, all or nothing. The
// routine list macro drives both the count check and the lookups, so table and list must change
// together.
QuickTimeRoutines QuickTime = {};

namespace {

HMODULE quickTime = nullptr;

template <typename Routine>
bool Resolve(Routine& routine, const char* name) {
  routine = reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(quickTime, name)));
  return routine != nullptr;
}

#define QUICKTIME_ROUTINE_COUNT(name) +1
constexpr size_t kRoutineCount = 0 QUICKTIME_ROUTINES(QUICKTIME_ROUTINE_COUNT);
#undef QUICKTIME_ROUTINE_COUNT
static_assert(sizeof(QuickTimeRoutines) == kRoutineCount * sizeof(void (*)()),
              "QuickTimeRoutines holds the routines of QUICKTIME_ROUTINES and nothing else");

bool ResolveAll() {
  QuickTimeRoutines& q = QuickTime;
// The && chain stops at the first missing routine, leaving a partly filled table that
// LoadQuickTimeLibrary clears through FreeQuickTimeLibrary.
#define QUICKTIME_RESOLVE(name) Resolve(q.name, #name) &&
  return QUICKTIME_ROUTINES(QUICKTIME_RESOLVE) true;
#undef QUICKTIME_RESOLVE
}

}  // namespace

bool LoadQuickTimeLibrary() {
  // Repeated loads are not counted, so a single free undoes them all.
  if (quickTime) return true;
  quickTime = LoadLibraryA("QuickTime.qts");
  if (quickTime && ResolveAll()) return true;
  FreeQuickTimeLibrary();
  return false;
}

void FreeQuickTimeLibrary() {
  if (quickTime) FreeLibrary(quickTime);
  quickTime = nullptr;
  QuickTime = {};
}
