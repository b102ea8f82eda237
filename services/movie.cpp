// Movie views: ObjMovie's life cycle, painting, idle work, offscreen world, window procedure and
// the controller's action filter.
#include "services/movie.h"


#include "graphics/dib.h"
#include "graphics/screen_palette.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "services/movie_script_action.h"
#include "storage/file_spec.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/held_throw.h"
#include "windows/update_pipeline.h"
#include "windows/window_procs.h"

// Shows QuickTime movies in views and keeps QuickTime's objects in step with the window. Opening a
// view makes its port and links it at Movies.newest; loading then swaps its movie and controller,
// and idle calls carry out a pending start, give the movie time and report changes of the playing
// state. A view with an offscreen owner is painted from a picture taken in BeforePaint and drawn
// through a bitmap in Paint, while other views let QuickTime draw straight into the window.
// Controller callbacks carry a bare view address, so the chain decides whether that view may still
// be used.
MovieSymbols movieSymbols;
MovieState Movies;

namespace {

constexpr int32_t kControllerShown = 1;        // NewMovieController: attach the controller to the movie
constexpr int32_t kControllerHidden = 1 | 8;   // the same, with the bar not shown
constexpr int32_t kPositionAttached = 1;       // MCPositionController: the bar below the movie
constexpr int8_t kReadPermission = 1;
constexpr int32_t kPortAssociationFlags = 1;

// The two rectangles order their sides differently: left 10, top 20, right 110, bottom 220 becomes
// {20, 10, 220, 110}. Coordinates must fit in 16 bits to survive the casts.
QTRect ToQTRect(const Rect& r) {
  return QTRect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
                static_cast<int16_t>(r.right)};
}

// Compares addresses and never reads through view, so it can be asked about a view that may
// already be gone.
bool InChain(const ObjMovie* view) {
  for (ObjMovie* m = Movies.newest; m; m = m->nextMovie)
    if (m == view) return true;
  return false;
}

}  // namespace

void CheckQuickTime(int32_t code) {
  if (code != 0) RaiseError(kErrQuickTime, LongToValue(code));
}

QTMovie MovieFromFile(const QuickTimeFileRecord& record) {
  int16_t reference = 0;
  CheckQuickTime(QuickTime.OpenMovieFile(&record, &reference, kReadPermission));
  QTMovie movie = nullptr;
  const int16_t code = QuickTime.NewMovieFromFile(&movie, reference, nullptr, nullptr, 0, nullptr);
  // The file is closed before the result is checked, because CheckQuickTime raises on failure and
  // would leave the file open.
  QuickTime.CloseMovieFile(reference);
  CheckQuickTime(code);
  return movie;
}

// The fraction is cut off, not rounded: at scale 600, 2500 ms gives 1500, but 1 ms gives 0.6 and
// so 0.
int32_t MillisecondsToMovieTime(int32_t ms, int32_t scale) {
  if (scale == 1000) return ms;
  return static_cast<int32_t>(static_cast<double>(ms) / 1000.0 * scale);
}

// A scale of 0 would divide by zero and yields 0 instead. Time 900 at scale 600 gives 1500 ms;
// since float holds 24 significant bits, times above 16777216 may lose their last digits.
int32_t MovieTimeToMilliseconds(int32_t time, int32_t scale) {
  if (scale == 0) return 0;
  return static_cast<int32_t>(static_cast<float>(time) / static_cast<float>(scale) * 1000.0f);
}

// --- life cycle ---

void ObjMovie::Open() {
  // A second open must stop here: linking the newest view again would make it its own nextMovie,
  // and walks of the chain would not end.
  if (links.TopWindow()) return;
  ObjWindow::Open();
  // The port is tied to the native window, so it can be made only after the base class has opened
  // that window, and before MakeEmptyMovie, which draws on it.
  port = QuickTime.CreatePortAssociation(nativeWindow.Hwnd(), nullptr, kPortAssociationFlags);
  showController = IsTrue(SearchProperty(movieSymbols.controller));
  looping = IsTrue(SearchProperty(movieSymbols.looping));
  if (!IsTrue(SearchProperty(movieSymbols.pathname))) MakeEmptyMovie();
  startPending = playing = false;
  nextMovie = Movies.newest;
  Movies.newest = this;
}

void ObjMovie::MakeEmptyMovie() {
  // QuickTime gives a new movie the port that is current when it is made, so this view's port has
  // to be set first.
  QuickTime.SetPort(port);
  movie = QuickTime.NewMovie(0);
  // On failure both movie and controller stay null, the state that painting and idle work test
  // for.
  if (!movie) return;
  QTRect box = PortBox();
  controller = QuickTime.NewMovieController(movie, &box, kControllerShown);
  if (controller)
    QuickTime.MCSetActionFilterWithRefCon(controller, GuardedCallback<MovieActionFilter>, reinterpret_cast<intptr_t>(this));
}

void ObjMovie::DisposeMovieAndController() {
  // The controller works on the movie, so it goes first.
  if (controller) QuickTime.DisposeMovieController(controller);
  if (movie) QuickTime.DisposeMovie(movie);
  controller = nullptr;
  movie = nullptr;
}

// Walks the links rather than the views, so the newest view needs no case of its own. A view that
// is not in the chain changes nothing but its own nextMovie.
void ObjMovie::Unchain() {
  for (ObjMovie** link = &Movies.newest; *link; link = &(*link)->nextMovie)
    if (*link == this) {
      *link = nextMovie;
      break;
    }
  nextMovie = nullptr;
}

void ObjMovie::ReleaseQuickTime() {
  // Leaving the chain first makes MovieActionFilter ignore script actions that arrive while the
  // controller is being disposed.
  Unchain();
  FreeMovieWorld();
  if (posterPicture) QuickTime.KillPicture(posterPicture);
  posterPicture = nullptr;
  DisposeMovieAndController();
  if (port) QuickTime.DestroyPortAssociation(port);
  port = nullptr;
}

void ObjMovie::Destroy() {
  // Membership of the chain marks a view whose QuickTime objects are still to be released.
  // DestroyC unlinks the view, so a later Destroy goes straight to the base class.
  if (InChain(this)) ReleaseQuickTime();
  ObjWindow::Destroy();
}

// A focus handler that throws or destroys the view does not leave it half destroyed.
void ObjMovie::DestroyC() {
  WindowRef self(this);
  HeldThrow held;
  held.Run([this] {
    if (FocusView == this) SetFocusView(nullptr);
  });
  // The focus handler may have destroyed the view, and then no member may be touched.
  if (!self.Get()) return;
  Unchain();
  FreeMovieWorld();
  DisposeMovieAndController();
  if (port) {
    // The port from start-up is made current so that the port about to be destroyed is not left as
    // QuickTime's current one.
    QuickTime.SetPort(Movies.startPort);
    QuickTime.DestroyPortAssociation(port);
  }
  port = nullptr;
  ObjWindow::DestroyC();
}

// Port, chain link and offscreen world stay, since the view remains open. The nulled fields keep
// idle work and drawing away until another movie arrives.
void ObjMovie::DiscardMovie() {
  if (controller) QuickTime.CloseComponent(controller);
  if (movie) QuickTime.DisposeMovie(movie);
  controller = nullptr;
  movie = nullptr;
}

void ObjMovie::LoadFromPathname(Value pathname) {
  // The old movie goes before the new file is opened, so a load that raises leaves the view
  // without a movie.
  DiscardMovie();
  if (pathname == NIL) {
    MakeEmptyMovie();
    naturalBox = Rect{0, 0, 100, 0};
    return;
  }
  FileSpec file = FileSpec::FromValue(pathname);
  QuickTimeFileRecord record;
  file.GetFSSpec(&record);
  QuickTime.SetPort(port);
  movie = MovieFromFile(record);
  QTRect box;
  QuickTime.GetMovieBox(movie, &box);
  // A movie with nothing to show, such as sound alone, can have a box of zeros; its width becomes
  // 100, the same default as for an empty movie.
  naturalBox = Rect{box.left, box.top, box.right == 0 ? 100 : box.right, box.bottom};
  QTRect viewBox = PortBox();
  controller = QuickTime.NewMovieController(movie, &viewBox, showController ? kControllerShown : kControllerHidden);
  if (!controller) return;
  // An empty rectangle tells the controller to offer no grow box.
  QTRect noGrowBox = {0, 0, 0, 0};
  DoAction(kActionSetGrowBoxBounds, &noGrowBox);
  QuickTime.MCSetActionFilterWithRefCon(controller, GuardedCallback<MovieActionFilter>, reinterpret_cast<intptr_t>(this));
  if (showController) QuickTime.MCPositionController(controller, &viewBox, nullptr, kPositionAttached);
  DoAction(kActionSetLooping, ActionValue(looping));
  // A hidden view's movie stays inactive here; ActivateWindow or a pending start in DoIdle
  // activates it later.
  if (IsUserVisible()) {
    QuickTime.SetMovieActive(movie, 1);
    if (showController) QuickTime.MCActivate(controller, port, 1);
  }
  // The handler for this message may destroy the view, so the reference is asked before the
  // controller is placed.
  WindowRef self(this);
  Send(boundInstance, movieSymbols.autoPlace, END);
  if (self.Get()) PlaceController();
}

// --- showing and activation ---

void ObjMovie::DidHide() {
  // Stop also cancels a pending start. Otherwise the next DoIdle would activate and start the
  // movie while the view is hidden, because that step does not test visibility.
  Stop();
  if (movie) QuickTime.SetMovieActive(movie, 0);
  if (controller) {
    QuickTime.MCActivate(controller, port, 0);
    QuickTime.MCSetVisible(controller, 0);
  }
  ObjWindow::DidHide();
}

void ObjMovie::ActivateWindow() {
  ObjWindow::ActivateWindow();
  if (movie) QuickTime.SetMovieActive(movie, 1);
  if (showController && controller) {
    QuickTime.MCActivate(controller, port, 1);
    QuickTime.MCSetVisible(controller, 1);
  }
}

void ObjMovie::DeactivateWindow() {
  if (IsTrue(SearchProperty(movieSymbols.stopOnDeactivate))) Stop();
  ObjWindow::DeactivateWindow();
}

// --- geometry ---

QTRect ObjMovie::PortBox() const { return ToQTRect(rect); }

void ObjMovie::PlaceController() {
  if (!controller) return;
  QTRect bounds = PortBox();
  // The controller reserves 16 rows for its bar even when hidden. A view with bottom 240 gets
  // bounds to 256, so the movie keeps the full height; with the bar shown it ends 16 rows above
  // the view's bottom.
  if (!showController) bounds.bottom = static_cast<int16_t>(bounds.bottom + kControllerHeight);
  QuickTime.MCSetControllerBoundsRect(controller, &bounds);
  InvalRect(rect);
}

void ObjMovie::ParentMoved() {
  ObjWindow::ParentMoved();
  PlaceController();
}

void ObjMovie::WindowSizeUpdate(int32_t width, int32_t height) {
  ObjWindow::WindowSizeUpdate(width, height);
  PlaceController();
  // The bitmap is sized from rect, so it is rebuilt after the base class has taken the new size.
  MakeMovieWorld();
}

void ObjMovie::SetOffscreenOwner(ObjWindow* newOwner, ObjWindow* expectedOwner) {
  ObjWindow::SetOffscreenOwner(newOwner, expectedOwner);
  // When expectedOwner is given along with a new owner, the world is kept: its size and depth come
  // from the view and the screen, not from the owner.
  if (!newOwner)
    FreeMovieWorld();
  else if (!expectedOwner)
    MakeMovieWorld();
}

// --- playback ---

int32_t ObjMovie::DoAction(int16_t action, void* parameter) {
  // The controller is passed on untested, so callers check it first, as Stop does through
  // IsPlaying.
  return CallWin32([&] { return QuickTime.MCDoAction(controller, action, parameter); });
}

bool ObjMovie::IsPlaying() {
  if (!controller) return false;
  int32_t flags = 0;
  QuickTime.MCGetControllerInfo(controller, &flags);
  return (flags & kControllerPlaying) != 0;
}

bool ObjMovie::IsDone() { return !startPending && !IsPlaying(); }

// The playing field is left alone, so the next DoIdle notices the difference from the controller's
// state and sends playing-end.
void ObjMovie::Stop() {
  if (startPending) {
    startPending = false;
    return;
  }
  if (IsPlaying()) DoAction(kActionPlay, ActionValue(0));
}

void ObjMovie::DoIdle() {
  if (!movie || !controller) return;
  if (startPending) {
    QuickTime.SetMovieActive(movie, 1);
    QuickTime.MCActivate(controller, port, 1);
    if (prerollFirst) QuickTime.PrerollMovie(movie, 0, 0);
    // Cleared before the play action, because DoAction may deliver a parked throw and the start
    // would otherwise be tried again at the next idle call.
    startPending = false;
    // The rate is a 16.16 fixed-point number carried in the pointer itself; 0x10000 is normal
    // speed.
    DoAction(kActionPlay, ActionValue(QuickTime.GetMoviePreferredRate(movie)));
  }
  WindowRef self(this);
  // The playing field still being set gives a movie that has just stopped one more round before
  // its end is reported below.
  if (IsUserVisible() && (IsPlaying() || playing)) {
    QTMovie m = movie;
    CallWin32([&] { QuickTime.MoviesTask(m, 0); });
    // Callbacks run inside MoviesTask may destroy the view or drop its controller, hence the test
    // after each such call.
    if (!self.Get() || !controller) return;
    if (showController) {
      QTController c = controller;
      CallWin32([&] { return QuickTime.MCIdle(c); });
    }
  }
  if (!self.Get() || !controller) return;
  const bool plays = IsPlaying();
  if (!plays && playing) {
    playing = false;
    if (offscreen.Owner() && !appearance.IsTransparent()) {
      OffscreenPort* top = offscreen.Owner()->offscreen.Root();
      // A root that is already dirty is not refreshed again from here; the new rectangle merely
      // joins the others. A missing root counts as clean.
      const bool wasClean = !top || EmptyRect(top->dirtyRect);
      AddOffscreenDirtyRect(this, rect, nullptr, false);
      if (wasClean) RefreshOffscreensKeepingCopyRequest(offscreen.Owner());
    }
    Send(boundInstance, movieSymbols.playingEnd, END);
  } else if (plays && !playing) {
    // The field changes before the message is sent, so a handler that leads back into DoIdle does
    // not cause a second playing-start. Sending is the last step, since the handler may destroy
    // the view.
    playing = true;
    Send(boundInstance, movieSymbols.playingStart, END);
  }
}

// --- painting ---

void ObjMovie::BeforePaint() {
  if (posterPicture) QuickTime.KillPicture(posterPicture);
  posterPicture = nullptr;
  // The picture serves offscreen and render-port painting; a view drawn directly is handled by
  // DrawNativeContent.
  if (!movie || (!offscreen.Owner() && !CurrentPortState.renderPort)) return;
  posterPicture = QuickTime.GetMoviePict(movie, QuickTime.GetMovieTime(movie, nullptr));
  QTRect box;
  QuickTime.GetMovieBox(movie, &box);
  // The box is moved to the origin: top 10, left 20, bottom 130, right 180 becomes {0, 0, 120,
  // 160}.
  posterBox = QTRect{0, 0, static_cast<int16_t>(box.bottom - box.top), static_cast<int16_t>(box.right - box.left)};
}

// A view tree printed again gets no before-paint: the picture of the frame is taken for the paint.
void ObjMovie::Paint() {
  const bool takesPoster = offscreenWorld && !posterPicture && CurrentPortState.renderPort;
  if (takesPoster) BeforePaint();
  if (!offscreenWorld || !posterPicture) return;
  QTPort savedPort = nullptr;
  QTDevice savedDevice = nullptr;
  QuickTime.GetGWorld(&savedPort, &savedDevice);
  QuickTime.SetGWorld(offscreenWorld, nullptr);
  QuickTime.DrawPicture(posterPicture, &posterBox);
  QuickTime.SetGWorld(savedPort, savedDevice);
  const int32_t height = rect.bottom - rect.top - (showController ? kControllerHeight : 0);
  BitBlt(CurrentDC(), rect.left, rect.top, rect.right - rect.left, height, memoryDC, 0, 0, SRCCOPY);
  // A picture taken within this call is freed here; one from an earlier BeforePaint is left to its
  // own AfterPaint.
  if (takesPoster) AfterPaint();
}

void ObjMovie::AfterPaint() {
  if (posterPicture) QuickTime.KillPicture(posterPicture);
  posterPicture = nullptr;
}

void ObjMovie::DrawNativeContent() {
  if (!movie || !controller) return;
  // A stopped movie without a bar is already shown by Paint's picture, so QuickTime draws nothing
  // over it.
  if (offscreen.Owner() && !showController && IsDone()) return;
  QuickTime.UpdateMovie(movie);
  QuickTime.MCDraw(controller, port);
}

// --- the offscreen world ---

void ObjMovie::MakeMovieWorld() {
  if (!offscreen.Owner() || EmptyRect(rect) || (appearance.IsTransparent() && !modes.EditMode())) return;
  FreeMovieWorld();
  HDC screen = GetDC(nullptr);
  // Screens below 8 bits a pixel still get an 8-bit bitmap, which needs the colour table filled in
  // below.
  const int bits = GetDeviceCaps(screen, BITSPIXEL) < 8 ? 8 : GetDeviceCaps(screen, BITSPIXEL);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[kScreenPaletteSize];
  } info = {};
  // Top-down, one row more than the view.
  FillBitmapInfoHeader(&info.header, rect.right - rect.left, -(rect.bottom - rect.top + 1), bits, 0, 0,
                       bits == 8 ? kScreenPaletteSize : 0);
  if (bits == 8) {
    for (int i = 0; i < kScreenPaletteSize; i++)
      info.colours[i] = RGBQUAD{ScreenPaletteEntries[i].peBlue, ScreenPaletteEntries[i].peGreen,
                                ScreenPaletteEntries[i].peRed, 0};
  }
  void* bitsAddress = nullptr;
  dibSection = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bitsAddress, nullptr, 0);
  memoryDC = dibSection ? CreateCompatibleDC(screen) : nullptr;
  ReleaseDC(nullptr, screen);
  if (memoryDC && SelectObject(memoryDC, dibSection) &&
      QuickTime.NewGWorldFromHBITMAP(&offscreenWorld, nullptr, nullptr, 0, dibSection, memoryDC) == 0 && offscreenWorld)
    return;
  // A failed call may have left something in the field; it is nulled so that FreeMovieWorld
  // releases just the DC and the bitmap.
  offscreenWorld = nullptr;
  FreeMovieWorld();
}

void ObjMovie::FreeMovieWorld() {
  // The world draws on the bitmap and the DC, so it goes first. The DC goes before the bitmap
  // because GDI does not delete a bitmap still selected into a DC.
  if (offscreenWorld) QuickTime.DisposeGWorld(offscreenWorld);
  if (memoryDC) DeleteDC(memoryDC);
  if (dibSection) DeleteObject(dibSection);
  offscreenWorld = nullptr;
  memoryDC = nullptr;
  dibSection = nullptr;
}

// --- the window procedure and the action filter ---

LRESULT MovieWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ObjWindow* window = GetHwndWindow(hwnd);
  // Messages that come before the view is attached to its handle find no window, so the native
  // parent decides then. MDI children need their own default procedure.
  const bool child = window ? !window->IsDesktopChild() : GetParent(hwnd) != MdiClient;
  const WNDPROC defaultProc = child ? DefWindowProcA : DefMDIChildProcA;
  if (message == WM_NCDESTROY) NativeWindowGone(hwnd);
  if (ShuttingDown) return defaultProc(hwnd, message, wParam, lParam);
  ObjMovie* view = window && window->IsObjMovie() ? static_cast<ObjMovie*>(window) : nullptr;
  if (view && view->movie && view->controller &&
      (!view->offscreen.Owner() || view->showController || view->IsPlaying())) {
    const DWORD position = GetMessagePos();
    // The position holds two signed words; without the 16-bit casts, x = -10 on a monitor left of
    // the primary one would become 65526.
    MSG native = {hwnd, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()),
                  POINT{static_cast<int16_t>(LOWORD(position)), static_cast<int16_t>(HIWORD(position))}};
    QTEventRecord event = {};
    QuickTime.NativeEventToMacEvent(&native, &event);
    // A throw the filter parks travels on with this message's own dispatch.
    QuickTime.MCIsPlayerEvent(view->controller, &event);
  }
  switch (message) {
    case WM_PARENTNOTIFY:
      // A click in a child window reaches the parent in this form. It is passed on as the button
      // message itself, with the position in lParam unchanged.
      if (LOWORD(wParam) == WM_LBUTTONDOWN || LOWORD(wParam) == WM_LBUTTONUP || LOWORD(wParam) == WM_LBUTTONDBLCLK)
        return CommonWindowProc(DefWindowProcA, hwnd, LOWORD(wParam), 0, lParam);
      break;
    case WM_EXITSIZEMOVE:
      if (window) window->InvalView();
      return 0;
    default:
      break;
  }
  return CommonWindowProc(defaultProc, hwnd, message, wParam, lParam);
}

uint8_t MovieActionFilter(QTController, int16_t action, void* parameter, intptr_t reference) {
  if (action != kActionScript) return 0;
  ObjMovie* view = reinterpret_cast<ObjMovie*>(reference);
  ScriptAction script;
  // The chain is searched before view is dereferenced, because the reference is just the address
  // given when the filter was installed. Unreadable script actions are dropped without an error.
  if (!InChain(view) || !ReadScriptAction(static_cast<const uint8_t*>(parameter), &script)) return 0;
  Value command = NewStringCopy(script.command.c_str());
  Value arguments = NewStringCopy(script.arguments.c_str());
  Send(view->boundInstance, movieSymbols.movieCallback, command, arguments, END);
  return 0;
}
