// Movie views: ObjMovie, the native peer of obj-movie, showing a QuickTime movie with or without
// its controller bar; the chain of open movie views and the module's state.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rect.h"
#include "kernel/four_char_code.h"
#include "kernel/value.h"
#include "storage/quicktime_library.h"
#include "windows/window.h"

constexpr char kMovieWindowClass[] = "KavrelMovieClass";
constexpr int16_t kControllerHeight = 16;  // the controller bar, below the movie

// The controller's actions the module asks for, and its "playing" flag.
enum MovieAction : int16_t {
  kActionPlay = 8,
  kActionGoToTime = 12,
  kActionSetVolume = 14,
  kActionGetVolume = 15,
  kActionSetLooping = 21,
  kActionGetLooping = 22,
  kActionSetGrowBoxBounds = 25,
  kActionSetPlaySelection = 34,
  kActionScript = 78,
};
constexpr int32_t kControllerPlaying = 0x40;
constexpr OSType kQuickTimeGestalt = FourCharCode("qtim");  // the Gestalt selector of QuickTime's version

class ObjMovie : public ObjWindow {
 public:
  bool IsObjMovie() const override { return true; }
  void Open() override;
  // A view collected without being closed leaves the chain and gives its QuickTime objects back.
  void Destroy() override;
  // Out of the chain, its offscreen world, movie, controller and port association given back.
  void ReleaseQuickTime();
  void DestroyC() override;
  const char* GetNativeClassName() override { return kMovieWindowClass; }
  void DidHide() override;
  void ActivateWindow() override;
  void DeactivateWindow() override;
  void BeforePaint() override;
  void Paint() override;
  void AfterPaint() override;
  void DrawNativeContent() override;
  void MouseDownC(int32_t, int32_t) override {}
  void ParentMoved() override;
  void WindowSizeUpdate(int32_t width, int32_t height) override;
  void SetOffscreenOwner(ObjWindow* newOwner, ObjWindow* expectedOwner) override;
  void LoadFromPathname(Value pathname) override;
  // The controller's component closed and the movie disposed, before another movie takes their place.
  void DiscardMovie();
  // Carries out a pending start, moves the movie on and sends playing-start and playing-end.
  void DoIdle();

  // A pending start is cancelled; else a playing movie is set to rate 0.
  void Stop();
  // No start is pending and the controller does not report the movie as playing.
  bool IsDone();
  bool IsPlaying();
  // The controller's bounds follow the view (taller when hidden, so that the movie fills it).
  void PlaceController();
  // The controller's action, then whatever the action filter parked is delivered.
  int32_t DoAction(int16_t action, void* parameter);
  // The view's port rect as QuickTime's rectangle.
  QTRect PortBox() const;

  QTMovie movie = nullptr;
  QTController controller = nullptr;
  ObjMovie* nextMovie = nullptr;
  Rect naturalBox = {0, 0, 100, 0};
  QTPicture posterPicture = nullptr;
  QTRect posterBox = {0, 0, 0, 0};
  bool showController = false;
  bool looping = false;
  bool startPending = false;
  bool prerollFirst = false;
  bool playing = false;
  QTPort offscreenWorld = nullptr;
  HBITMAP dibSection = nullptr;
  HDC memoryDC = nullptr;
  QTPort port = nullptr;

 protected:
  ~ObjMovie() override = default;

 private:
  // An empty movie and its controller, the action filter installed.
  void MakeEmptyMovie();
  void DisposeMovieAndController();
  void Unchain();
  void MakeMovieWorld();
  void FreeMovieWorld();
};

// Symbols the module reads and sends, interned at its start.
struct MovieSymbols {
  Value pathname, controller, looping, playingEnd, playingStart, autoPlace, movieCallback, stopOnDeactivate;
};
extern MovieSymbols movieSymbols;

// Module state: whether QuickTime started, its version, the port current at start-up and the
// newest open movie view.
struct MovieState {
  bool available;
  uint32_t version;
  QTPort startPort;
  ObjMovie* newest;
};
extern MovieState Movies;

// Milliseconds to a time of the scale, and back.
int32_t MillisecondsToMovieTime(int32_t ms, int32_t scale);
int32_t MovieTimeToMilliseconds(int32_t time, int32_t scale);

// The procedure of "KavrelMovieClass".
LRESULT MovieWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The filter on every controller, the view as its reference: the script action becomes
// movie-callback; every action is left to the controller.
uint8_t MovieActionFilter(QTController controller, int16_t action, void* parameter, intptr_t reference);
// Kernel error 62 with a QuickTime result code; nothing for 0.
void CheckQuickTime(int32_t code);
// The movie of a movie file, opened for reading and closed again; kernel error 62 with QuickTime's
// result when the file cannot be opened or holds no movie.
QTMovie MovieFromFile(const QuickTimeFileRecord& record);
// A number given to a controller's action in place of its parameter pointer.
inline void* ActionValue(intptr_t n) { return reinterpret_cast<void*>(n); }
