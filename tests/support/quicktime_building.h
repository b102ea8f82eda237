// The stand-in of QuickTime's movie building routines, put into the runtime's QuickTime table for
// the building tests, with its call log, failure injection, live counts and atom dump.
#pragma once

#include <cstdint>
#include <string>

#include "storage/quicktime_library.h"
#include "tests/stand_ins/quicktime_editing.h"

// Loads the stand-in from the test program's "quicktime" folder and fills the table with the
// routines these tests reach; false when it cannot be loaded.
bool LoadBuildingStandIn();
// Empties the table again (the library stays loaded).
void ClearBuildingStandIn();

std::string StandInLog();
void ClearStandInLog();
// The routine fails with the code from now on; null ends every failure.
void FailStandIn(const char* routine, int16_t code);
int32_t StandInLive(EditingLiveKind kind);
std::string AtomDump(QTHandle container);
// A movie of the stand-in with the time scale.
QTMovie StandInMovie(int32_t scale);
// A handle of the stand-in holding the bytes.
QTHandle StandInHandle(const std::string& bytes);
std::string HandleBytes(QTHandle h);
