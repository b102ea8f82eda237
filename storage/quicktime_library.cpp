// QuickTime for Windows, loaded at run time: its library and its routines.
#include "storage/quicktime_library.h"

#include <windows.h>

QuickTimeRoutines QuickTime = {};

namespace {

HMODULE quickTime = nullptr;

template <typename Routine>
bool Resolve(Routine& routine, const char* name) {
  routine = reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(quickTime, name)));
  return routine != nullptr;
}

// The routines that build movies: tracks, media, atom containers, images.
bool ResolveBuilding() {
  QuickTimeRoutines& q = QuickTime;
  return Resolve(q.CreateMovieFile, "CreateMovieFile") &&
         Resolve(q.AddMovieResource, "AddMovieResource") &&
         Resolve(q.FlattenMovie, "FlattenMovie") &&
         Resolve(q.GetMoviesError, "GetMoviesError") &&
         Resolve(q.NewMovieTrack, "NewMovieTrack") &&
         Resolve(q.NewTrackMedia, "NewTrackMedia") &&
         Resolve(q.BeginMediaEdits, "BeginMediaEdits") &&
         Resolve(q.EndMediaEdits, "EndMediaEdits") &&
         Resolve(q.InsertMediaIntoTrack, "InsertMediaIntoTrack") &&
         Resolve(q.SetMovieSelection, "SetMovieSelection") &&
         Resolve(q.AddMovieSelection, "AddMovieSelection") &&
         Resolve(q.InsertMovieSegment, "InsertMovieSegment") &&
         Resolve(q.QTNewAtomContainer, "QTNewAtomContainer") &&
         Resolve(q.QTRemoveChildren, "QTRemoveChildren") &&
         Resolve(q.QTDisposeAtomContainer, "QTDisposeAtomContainer") &&
         Resolve(q.QTFindChildByIndex, "QTFindChildByIndex") &&
         Resolve(q.QTFindChildByID, "QTFindChildByID") &&
         Resolve(q.QTSetAtomData, "QTSetAtomData") &&
         Resolve(q.QTInsertChild, "QTInsertChild") &&
         Resolve(q.QTInsertChildren, "QTInsertChildren") &&
         Resolve(q.AddMediaSample, "AddMediaSample") &&
         Resolve(q.SetIdentityMatrix, "SetIdentityMatrix") &&
         Resolve(q.NewHandleClear, "NewHandleClear") &&
         Resolve(q.DisposeHandle, "DisposeHandle") &&
         Resolve(q.GetHandleSize, "GetHandleSize") &&
         Resolve(q.PtrToHand, "PtrToHand") &&
         Resolve(q.HandAndHand, "HandAndHand") &&
         Resolve(q.PtrAndHand, "PtrAndHand") &&
         Resolve(q.MemError, "MemError") &&
         Resolve(q.NewPtr, "NewPtr") &&
         Resolve(q.DisposePtr, "DisposePtr") &&
         Resolve(q.QTNewGWorld, "QTNewGWorld") &&
         Resolve(q.GetGWorldPixMap, "GetGWorldPixMap") &&
         Resolve(q.LockPixels, "LockPixels") &&
         Resolve(q.ClipRect, "ClipRect") &&
         Resolve(q.PaintRect, "PaintRect") &&
         Resolve(q.RGBForeColor, "RGBForeColor") &&
         Resolve(q.RGBBackColor, "RGBBackColor") &&
         Resolve(q.SetStdCProcs, "SetStdCProcs") &&
         Resolve(q.SetPortGrafProcs, "SetPortGrafProcs") &&
         Resolve(q.StdBits, "StdBits") &&
         Resolve(q.CompressSequenceBegin, "CompressSequenceBegin") &&
         Resolve(q.GetCSequenceMaxCompressionSize, "GetCSequenceMaxCompressionSize") &&
         Resolve(q.CompressSequenceFrame, "CompressSequenceFrame") &&
         Resolve(q.CDSequenceEnd, "CDSequenceEnd");
}

bool ResolveAll() {
  QuickTimeRoutines& q = QuickTime;
  return Resolve(q.InitializeQTML, "InitializeQTML") && Resolve(q.TerminateQTML, "TerminateQTML") &&
         Resolve(q.Gestalt, "Gestalt") && Resolve(q.EnterMovies, "EnterMovies") &&
         Resolve(q.ExitMovies, "ExitMovies") && Resolve(q.GetPort, "GetPort") && Resolve(q.SetPort, "SetPort") &&
         Resolve(q.GetGWorld, "GetGWorld") && Resolve(q.SetGWorld, "SetGWorld") &&
         Resolve(q.CreatePortAssociation, "CreatePortAssociation") &&
         Resolve(q.DestroyPortAssociation, "DestroyPortAssociation") && Resolve(q.NewMovie, "NewMovie") &&
         Resolve(q.DisposeMovie, "DisposeMovie") && Resolve(q.NewMovieController, "NewMovieController") &&
         Resolve(q.DisposeMovieController, "DisposeMovieController") &&
         Resolve(q.CloseComponent, "CloseComponent") &&
         Resolve(q.MCSetActionFilterWithRefCon, "MCSetActionFilterWithRefCon") &&
         Resolve(q.OpenMovieFile, "OpenMovieFile") && Resolve(q.NewMovieFromFile, "NewMovieFromFile") &&
         Resolve(q.CloseMovieFile, "CloseMovieFile") && Resolve(q.GetMovieBox, "GetMovieBox") &&
         Resolve(q.MCDoAction, "MCDoAction") && Resolve(q.MCPositionController, "MCPositionController") &&
         Resolve(q.SetMovieActive, "SetMovieActive") && Resolve(q.MCActivate, "MCActivate") &&
         Resolve(q.MCSetVisible, "MCSetVisible") &&
         Resolve(q.MCSetControllerBoundsRect, "MCSetControllerBoundsRect") && Resolve(q.MCDraw, "MCDraw") &&
         Resolve(q.UpdateMovie, "UpdateMovie") && Resolve(q.GetMoviePict, "GetMoviePict") &&
         Resolve(q.GetMovieTime, "GetMovieTime") && Resolve(q.DrawPicture, "DrawPicture") &&
         Resolve(q.KillPicture, "KillPicture") && Resolve(q.MCGetControllerInfo, "MCGetControllerInfo") &&
         Resolve(q.PrerollMovie, "PrerollMovie") && Resolve(q.GetMoviePreferredRate, "GetMoviePreferredRate") &&
         Resolve(q.MoviesTask, "MoviesTask") && Resolve(q.MCIdle, "MCIdle") &&
         Resolve(q.MCIsPlayerEvent, "MCIsPlayerEvent") &&
         Resolve(q.NativeEventToMacEvent, "NativeEventToMacEvent") &&
         Resolve(q.GetMovieTimeBase, "GetMovieTimeBase") && Resolve(q.GetMovieTimeScale, "GetMovieTimeScale") &&
         Resolve(q.GetMovieDuration, "GetMovieDuration") && Resolve(q.GetMovieTrackCount, "GetMovieTrackCount") &&
         Resolve(q.GetMovieIndTrack, "GetMovieIndTrack") && Resolve(q.GetTrackEnabled, "GetTrackEnabled") &&
         Resolve(q.SetTrackEnabled, "SetTrackEnabled") && Resolve(q.GetTrackMedia, "GetTrackMedia") &&
         Resolve(q.GetMediaHandlerDescription, "GetMediaHandlerDescription") &&
         Resolve(q.NewGWorldFromHBITMAP, "NewGWorldFromHBITMAP") && Resolve(q.DisposeGWorld, "DisposeGWorld") &&
         Resolve(q.FSMakeFSSpec, "FSMakeFSSpec") && ResolveBuilding();
}

}  // namespace

bool LoadQuickTimeLibrary() {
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
