// The test-facing side of the stand-in's movie building routines: the names of its exports that
// are not QuickTime's own, for GetProcAddress.
//
// EditingLog (const char* ()): the call log, one line a call. ClearEditingLog (void ()).
// FailEditingRoutine (void (const char* routine, int16_t code)): from now on the routine fails
//   with the code (its pointer result is null and the movies' error is the code); a null routine
//   ends every failure.
// EditingLiveObjects (int32_t (int32_t kind)): the live handles (0), pointers (1), worlds (2) and
//   compression sequences (3).
// AtomDump (const char* (QTHandle container)): the container as text: each atom as its type (four
//   characters in quotes, else the number) and id, then its children in braces or its data in
//   hex in brackets; "invalid" for a container that does not hold together.
// EditingNewMovie (QTMovie (int32_t scale)), EditingMovieTimeScale, EditingDisposeMovie,
// EditingCloseComponent, EditingSetPort, EditingGetGWorld, EditingSetGWorld, EditingDisposeGWorld,
// EditingDrawPicture: the movie and world routines these tests need, with QuickTime's signatures.
#pragma once

enum EditingLiveKind { kLiveHandles = 0, kLivePointers = 1, kLiveWorlds = 2, kLiveSequences = 3 };
