// The stand-in of QuickTime's library in the runtime's QuickTime table, and its test-facing exports.
#include "tests/support/quicktime_building.h"

#include <windows.h>

#include "tests/support/scratch_folder.h"

namespace {

// The signature comes from the call itself: Args are deduced from the arguments and Result is
// named by the caller, so nothing checks them against the export. GetModuleHandleA only finds a
// library already loaded, so LoadBuildingStandIn must have succeeded first.
template <typename Result, typename... Args>
Result Call(const char* name, Args... args) {
  auto routine = reinterpret_cast<Result (*)(Args...)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("QuickTime.qts"), name)));
  return routine(args...);
}

}  // namespace

bool LoadBuildingStandIn() {
  // The folder joins the DLL search path just for this load; null afterwards restores the default
  // search order.
  SetDllDirectoryA((TestProgramFolder() + "quicktime").c_str());
  const bool loaded = LoadQuickTimeLibrary();
  SetDllDirectoryA(nullptr);
  return loaded;
}

void ClearBuildingStandIn() { FreeQuickTimeLibrary(); }

// The C string is copied, so the result outlives ClearStandInLog and the library.
std::string StandInLog() { return Call<const char*>("CallLog"); }
void ClearStandInLog() { Call<void>("ClearCallLog"); }
void FailStandIn(const char* routine, int16_t code) { Call<void>("FailRoutine", routine, code); }
int32_t StandInLive(LiveKind kind) { return Call<int32_t>("LiveObjects", static_cast<int32_t>(kind)); }
std::string AtomDump(QTHandle container) { return Call<const char*>("AtomDump", container); }
QTMovie StandInMovie(int32_t scale) { return Call<QTMovie>("NewMovieOfScale", scale); }

QTHandle StandInHandle(const std::string& bytes) {
  QTHandle h = nullptr;
  QuickTime.PtrToHand(bytes.data(), &h, static_cast<int32_t>(bytes.size()));
  return h;
}

std::string HandleBytes(QTHandle h) { return std::string(*h, QuickTime.GetHandleSize(h)); }
