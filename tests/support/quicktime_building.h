// The stand-in of QuickTime's library loaded through the runtime's own loader for the building
// tests, with its call log, failure injection, live counts and atom dump.
#pragma once

#include <cstdint>
#include <string>

#include "storage/quicktime_library.h"
#include "tests/stand_ins/quicktime_test_exports.h"

// Loads the stand-in from the test program's "quicktime" folder into the runtime's QuickTime
// table (LoadQuickTimeLibrary); false when it cannot be loaded.
bool LoadBuildingStandIn();
// Lets the library go again, and with it all its state.
void ClearBuildingStandIn();

std::string StandInLog();
void ClearStandInLog();
// The routine fails with the code from now on; null ends every failure.
void FailStandIn(const char* routine, int16_t code);
int32_t StandInLive(LiveKind kind);
std::string AtomDump(QTHandle container);
// A movie of the stand-in with the time scale.
QTMovie StandInMovie(int32_t scale);
// A handle of the stand-in holding the bytes.
QTHandle StandInHandle(const std::string& bytes);
std::string HandleBytes(QTHandle h);
