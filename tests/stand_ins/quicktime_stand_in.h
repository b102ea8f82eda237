// The one model under the stand-in of QuickTime's library: its movies, controllers, ports and
// worlds, its handles, the call log and the failures asked for. The playing routines
// (quicktime_playing.cpp) and the building ones (quicktime_editing.cpp) both work on it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "storage/quicktime_library.h"
#include "tests/stand_ins/quicktime_test_exports.h"

#define QT_EXPORT extern "C" __declspec(dllexport)

// Every routine that the runtime's loader resolves, exported with the type of its entry in the
// runtime's table: a definition of another type does not compile.
#define QT_DECLARE_ROUTINE(name) QT_EXPORT std::remove_pointer_t<decltype(QuickTimeRoutines::name)> name;
QUICKTIME_ROUTINES(QT_DECLARE_ROUTINE)
#undef QT_DECLARE_ROUTINE

namespace qt_stand_in {

struct Track {
  uint32_t type;
  uint8_t enabled;
};
struct Cue {
  int32_t time;
  std::string command, arguments;
};
struct Controller;
struct Movie {
  int32_t duration = 0, scale = 600, time = 0, rate = 0;
  QTRect box = {0, 0, 0, 0};
  COLORREF colour = RGB(0, 0, 0);
  std::deque<Track> tracks;  // a deque: a track's address (its QTTrack) stays as tracks are added
  std::vector<Cue> cues;
  Controller* controller = nullptr;
};
struct Controller {
  Movie* movie;
  QTActionFilter filter = nullptr;
  intptr_t reference = 0;
  bool looping = false;
  int16_t volume = 256;
};
// A port: a window's (CreatePortAssociation), a world over a bitmap's device context
// (NewGWorldFromHBITMAP), or a world of its own pixels (QTNewGWorld), whose drawing enters a
// checksum. The start port stands for the screen.
struct Port {
  HWND window = nullptr;
  HDC dc = nullptr;
  QTRect bounds = {0, 0, 0, 0};
  QTDrawingProcs* procs = nullptr;
  uint32_t checksum = 0;
  Port* self = this;  // the pixel map names the port
};

Movie* MovieOf(QTMovie movie);
Controller* ControllerOf(QTController controller);
Port* PortOf(QTPort port);
extern Port startPort;
extern Port* currentPort;
extern int32_t live[4];  // by LiveKind

std::string Environment(const char* name);

// One line of the log: kept for CallLog, and appended to the file KAVREL_QT_LOG names when set.
void LogLine(const std::string& line);
// A line of the call's name and its arguments, separated by spaces.
template <typename... Parts>
void LogCall(const char* name, Parts... parts) {
  std::ostringstream out;
  out << name;
  ((out << " " << parts), ...);
  LogLine(out.str());
}
// A line made by a printf format.
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The code the routine is to fail with, 0 when it is to work: asked for by FailRoutine, or listed
// in KAVREL_QT_FAIL ("Routine=code,..."). It becomes the movies' error (GetMoviesError).
int16_t Failure(const char* routine);

extern int16_t moviesError, memError;

// QuickTime's handles: bytes that end where a page no access is allowed to begins. Making or
// growing one that cannot be had sets memError.
QTHandle MakeHandle(const void* bytes, int32_t size);
bool ResizeHandle(QTHandle h, int32_t size);
void FreeHandle(QTHandle h);
int32_t HandleSize(QTHandle h);
// Guarded bytes of their own, as NewPtr gives them; null beyond the stand-in's largest block.
char* GuardedAlloc(int32_t size);
void GuardedFree(char* start, int32_t size);

// Paints the box in the colour.
void FillBox(HDC dc, const QTRect& box, COLORREF colour);
// What is drawn into the current port enters its checksum.
inline void Mix(uint32_t n) { currentPort->checksum = currentPort->checksum * 31 + n; }

// Four characters in quotes, else the number.
std::string Code(uint32_t code);
// "(top left bottom right)", or "none".
std::string Box(const QTRect* r);

}  // namespace qt_stand_in
