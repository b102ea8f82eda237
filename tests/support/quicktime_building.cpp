// The stand-in of QuickTime's movie building routines in the runtime's QuickTime table.
#include "tests/support/quicktime_building.h"

#include <windows.h>

#include "tests/support/scratch_folder.h"

namespace {

HMODULE standIn = nullptr;

template <typename Routine>
void Take(Routine& routine, const char* name) {
  routine = reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(standIn, name)));
}

template <typename Result, typename... Args>
Result Call(const char* name, Args... args) {
  Result (*routine)(Args...) = nullptr;
  Take(routine, name);
  return routine(args...);
}

}  // namespace

bool LoadBuildingStandIn() {
  if (!standIn) standIn = LoadLibraryA((TestProgramFolder() + "quicktime\\QuickTime.qts").c_str());
  if (!standIn) return false;
  QuickTimeRoutines& q = QuickTime;
#define TAKE(name) Take(q.name, #name)
  TAKE(FSMakeFSSpec);
  TAKE(CreateMovieFile);
  TAKE(AddMovieResource);
  TAKE(FlattenMovie);
  TAKE(GetMoviesError);
  TAKE(NewMovieTrack);
  TAKE(NewTrackMedia);
  TAKE(BeginMediaEdits);
  TAKE(EndMediaEdits);
  TAKE(InsertMediaIntoTrack);
  TAKE(SetMovieSelection);
  TAKE(AddMovieSelection);
  TAKE(InsertMovieSegment);
  TAKE(QTNewAtomContainer);
  TAKE(QTRemoveChildren);
  TAKE(QTDisposeAtomContainer);
  TAKE(QTFindChildByIndex);
  TAKE(QTFindChildByID);
  TAKE(QTSetAtomData);
  TAKE(QTInsertChild);
  TAKE(QTInsertChildren);
  TAKE(AddMediaSample);
  TAKE(SetIdentityMatrix);
  TAKE(NewHandleClear);
  TAKE(DisposeHandle);
  TAKE(GetHandleSize);
  TAKE(PtrToHand);
  TAKE(HandAndHand);
  TAKE(PtrAndHand);
  TAKE(MemError);
  TAKE(NewPtr);
  TAKE(DisposePtr);
  TAKE(QTNewGWorld);
  TAKE(GetGWorldPixMap);
  TAKE(LockPixels);
  TAKE(ClipRect);
  TAKE(PaintRect);
  TAKE(RGBForeColor);
  TAKE(RGBBackColor);
  TAKE(SetStdCProcs);
  TAKE(SetPortGrafProcs);
  TAKE(StdBits);
  TAKE(CompressSequenceBegin);
  TAKE(GetCSequenceMaxCompressionSize);
  TAKE(CompressSequenceFrame);
  TAKE(CDSequenceEnd);
#undef TAKE
  Take(q.GetMovieTimeScale, "EditingMovieTimeScale");
  Take(q.DisposeMovie, "EditingDisposeMovie");
  Take(q.CloseComponent, "EditingCloseComponent");
  Take(q.SetPort, "EditingSetPort");
  Take(q.GetGWorld, "EditingGetGWorld");
  Take(q.SetGWorld, "EditingSetGWorld");
  Take(q.DisposeGWorld, "EditingDisposeGWorld");
  Take(q.DrawPicture, "EditingDrawPicture");
  return true;
}

void ClearBuildingStandIn() { QuickTime = {}; }

std::string StandInLog() { return Call<const char*>("EditingLog"); }
void ClearStandInLog() { Call<void>("ClearEditingLog"); }
void FailStandIn(const char* routine, int16_t code) { Call<void>("FailEditingRoutine", routine, code); }
int32_t StandInLive(EditingLiveKind kind) { return Call<int32_t>("EditingLiveObjects", static_cast<int32_t>(kind)); }
std::string AtomDump(QTHandle container) { return Call<const char*>("AtomDump", container); }
QTMovie StandInMovie(int32_t scale) { return Call<QTMovie>("EditingNewMovie", scale); }

QTHandle StandInHandle(const std::string& bytes) {
  QTHandle h = nullptr;
  QuickTime.PtrToHand(bytes.data(), &h, static_cast<int32_t>(bytes.size()));
  return h;
}

std::string HandleBytes(QTHandle h) { return std::string(*h, QuickTime.GetHandleSize(h)); }
