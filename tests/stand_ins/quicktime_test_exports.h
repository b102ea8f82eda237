// The test-facing side of the stand-in of QuickTime's library: the names of its exports that are
// not QuickTime's own, for GetProcAddress.
//
// CallLog (const char* ()): the log of the calls since the library was loaded or the log cleared,
//   one line a call (the same lines go to the file KAVREL_QT_LOG names). ClearCallLog (void ()).
// FailRoutine (void (const char* routine, int16_t code)): from now on the routine fails with the
//   code (an error result answers it, a made object is null, and the movies' error is the code); a
//   null routine ends every failure asked for so. KAVREL_QT_FAIL lists failures too.
// LiveObjects (int32_t (int32_t kind)): the live objects of a LiveKind.
// AtomDump (const char* (QTHandle container)): the container as text: each atom as its type (four
//   characters in quotes, else the number) and id, then its children in braces or its data in
//   hex in brackets; "invalid" for a container that does not hold together.
// NewMovieOfScale (QTMovie (int32_t scale)): an empty movie with the time scale.
#pragma once

enum LiveKind { kLiveHandles = 0, kLivePointers = 1, kLiveWorlds = 2, kLiveSequences = 3 };
