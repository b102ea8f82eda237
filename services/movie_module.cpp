// The module Interfac/Movie: QuickTime started as the settings ask (the installer run when it is
// missing or too old), the class obj-movie and the movie primitives, the idle and exit hooks.
#include <windows.h>

#include <cstdio>
#include <string>

#include "kernel/alert.h"
#include "kernel/callback_guard.h"
#include "kernel/exceptions.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/settings_block.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"
#include "services/movie.h"
#include "services/movie_editing.h"
#include "services/movie_methods.h"
#include "windows/event.h"
#include "windows/window_procs.h"

namespace {

constexpr int16_t kQuickTimeMissingAlert = 5900;
constexpr DWORD kInstallerWaitMs = 100;  // the longest wait between two pump passes while it runs

// The settings' QuickTime byte: two bits that each add an option of QuickTime's initialisation.
int32_t InitialisationFlags(uint8_t quickTimeFlags) {
  return (quickTimeFlags & 0x04 ? 2 : 0) | (quickTimeFlags & 0x08 ? 4 : 0);
}

// QuickTime loaded, initialised and at least of the minimum version; else nothing stays loaded.
bool StartQuickTime(int32_t flags, uint32_t minimum) {
  if (!LoadQuickTimeLibrary()) return false;
  if (QuickTime.InitializeQTML(flags) != 0) {
    FreeQuickTimeLibrary();
    return false;
  }
  int32_t version = 0;
  if (QuickTime.Gestalt(kQuickTimeGestalt, &version) != 0 || static_cast<uint32_t>(version) < minimum) {
    QuickTime.TerminateQTML();
    FreeQuickTimeLibrary();
    return false;
  }
  Movies.version = static_cast<uint32_t>(version);
  return true;
}

// Starts the installer and waits for it to end, the program answering meanwhile; false when it
// could not be started.
bool RunInstaller() {
  char commandLine[] = "QuickTimeInstaller.exe";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hThread);
  DWORD code = 0;
  while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) {
    MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, kInstallerWaitMs, QS_ALLINPUT);
    ProcessEvents(kEveryEvent, 0);
  }
  CloseHandle(process.hProcess);
  return true;
}

// "major.minor", with ".bug" when that digit is not 0.
void VersionText(uint32_t v, char (&text)[32]) {
  const int length = snprintf(text, sizeof text, "%d.%d", static_cast<int>(v >> 24), static_cast<int>((v >> 20) & 15));
  if ((v >> 16) & 15) snprintf(text + length, sizeof text - length, ".%d", static_cast<int>((v >> 16) & 15));
}

void InternMovieSymbols() {
  MovieSymbols& s = movieSymbols;
  s.pathname = InternSymbol("pathname");
  s.controller = InternSymbol("controller?");
  s.looping = InternSymbol("looping?");
  s.playingEnd = InternSymbol("playing-end");
  s.playingStart = InternSymbol("playing-start");
  s.autoPlace = InternSymbol("auto-place");
  s.movieCallback = InternSymbol("movie-callback");
  s.stopOnDeactivate = InternSymbol("stop-on-deactivate?");
}

class MovieModule : public Module {
 public:
  MovieModule() : Module("Interfac/Movie") {}

  void Init() override {
    Module::Init();
    Movies = MovieState{};
    if (PrefSettings.frameFlags & kFrameQuickTime) StartOrQuit();
    if (Movies.available) {
      AddMessageFilter(this);
      QuickTime.EnterMovies();
      RegisterViewClass(kMovieWindowClass, GuardedCallback<MovieWindowProc>);
      QuickTime.GetPort(&Movies.startPort);
      InternMovieSymbols();
      Value cls = DefineClass("obj-movie", CreatePeer<ObjMovie>, GetSymbolValue(InternSymbol("obj-window")));
      DefineMovieMethods(*this, cls);
      DefineMovieBuildingMethods(*this, cls);
      DefineQuickTimePrimitives(*this);
    }
    DefineMoviePrimitives(*this);
  }

  // Every movie stopped and its view closed, then QuickTime ended. A view that closing left in
  // the chain (its destroy handler did not run) gives its QuickTime objects back here, before
  // QuickTime goes.
  void Exit() override {
    if (Movies.available) {
      while (ObjMovie* view = Movies.newest) {
        WindowRef self(view);
        view->Stop();
        if (self.Get()) view->Close();
        if (Movies.newest == view) view->ReleaseQuickTime();
      }
      QuickTime.ExitMovies();
      QuickTime.TerminateQTML();
      FreeQuickTimeLibrary();
      Movies.available = false;
    }
    Module::Exit();
  }

  // Each visible movie view does its idle work; a pass started by a handler it runs waits for
  // the next one.
  void Idle() override {
    if (!Movies.available || idling_) return;
    idling_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{idling_};
    for (ObjMovie* view = Movies.newest; view;) {
      WindowRef next(view->nextMovie);
      if (view->IsUserVisible()) view->DoIdle();
      view = static_cast<ObjMovie*>(next.Get());
    }
  }

 private:
  // Steps of the start: QuickTime as the settings ask; when it is missing or too old and a
  // minimum is set, the installer and one more try; then the alert and the end of the program.
  void StartOrQuit() {
    const uint32_t minimum = static_cast<uint32_t>(PrefSettings.minQuickTimeVersion);
    Movies.available = StartQuickTime(InitialisationFlags(PrefSettings.quickTimeFlags), minimum);
    if (Movies.available || minimum == 0) return;
    if (RunInstaller()) Movies.available = StartQuickTime(0, minimum);
    if (Movies.available) return;
    char version[32];
    VersionText(minimum, version);
    ReportStartFailure(std::string("QuickTime ") + version + " or later is required and cannot be started");
    ParamText(version, "", "", "");
    Alert(kQuickTimeMissingAlert);
    throw KEr_Quit();
  }

  bool idling_ = false;
};

}  // namespace

static MovieModule module;
Module& InterfacMovieModule = module;
