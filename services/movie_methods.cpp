// The methods of obj-movie and the global movie primitives.
#include "services/movie_methods.h"

#include "graphics/point.h"
#include "graphics/rect.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/send.h"
#include "services/movie.h"
#include "storage/file_spec.h"
#include "windows/event.h"

// Script calls on a movie view become QuickTime and movie-controller calls here, and the answers
// become kernel values. Each method first finds its view through one of three guards of rising
// strictness: a native peer, a peer with a movie, or one with a controller as well. The guards
// raise, so the code after them uses the handles unchecked. Positions and durations cross to the
// scripts in milliseconds, whatever time scale the movie has. The global primitives walk the chain
// that starts at Movies.newest, or open a file or QuickTime itself just long enough to answer.
ObjMovie* SelfMovieView() {
  return SelfOfKind<ObjMovie>(&CppObject::IsObjMovie, kErrNoNativePeer);
}

ObjMovie* SelfWithMovie() {
  ObjMovie* view = SelfMovieView();
  if (!view->movie) RaiseError(kErrQuickTime, CurrentSelf);
  return view;
}

namespace {

// A view with no controller: kernel error 62 with the view.
ObjMovie* WithController() {
  ObjMovie* view = SelfWithMovie();
  if (!view->controller) RaiseError(kErrQuickTime, CurrentSelf);
  return view;
}

// The time record holds a 64-bit count split in two, so a negative value needs a high half of -1:
// -5 becomes -1 and 0xFFFFFFFB. The scale is units per second, which makes 1500 at scale 1000 one
// and a half seconds.
void GoToTime(ObjMovie* view, int32_t value, int32_t scale) {
  QTTimeRecord time = {value < 0 ? -1 : 0, static_cast<uint32_t>(value), scale,
                       QuickTime.GetMovieTimeBase(view->movie)};
  view->DoAction(kActionGoToTime, &time);
}

int32_t DurationMilliseconds(QTMovie movie) {
  return MovieTimeToMilliseconds(QuickTime.GetMovieDuration(movie), QuickTime.GetMovieTimeScale(movie));
}

// QuickTime counts tracks from 1 and answers null for an index with no track, so callers test the
// result before using it.
QTTrack TrackAt(ObjMovie* view, Value index) {
  return QuickTime.GetMovieIndTrack(view->movie, ValueToLong(index));
}

// --- methods ---

template <bool preroll>
Value MethodStart() {
  ObjMovie* view = WithController();
  // No controller action is sent here: the request is left in two flags on the view, and a second
  // call simply overwrites the preroll choice.
  view->startPending = true;
  view->prerollFirst = preroll;
  return NO_VALUE;
}

Value MethodStop() {
  SelfMovieView()->Stop();
  return NO_VALUE;
}

Value MethodDone() { return Bool(SelfMovieView()->IsDone()); }

Value MethodGoToBeginning() {
  ObjMovie* view = WithController();
  view->Stop();
  // Zero is the same instant in every scale, so the movie's own scale need not be asked for.
  GoToTime(view, 0, 1);
  return NO_VALUE;
}

Value MethodGoTo(Value ms) {
  // Unlike the moves to the beginning and the end, this one does not stop the movie first.
  GoToTime(WithController(), ValueToLong(ms), 1000);
  return NO_VALUE;
}

Value MethodGoToEnd() {
  ObjMovie* view = WithController();
  view->Stop();
  GoToTime(view, DurationMilliseconds(view->movie), 1000);
  return NO_VALUE;
}

Value MethodPreroll() {
  QuickTime.PrerollMovie(SelfWithMovie()->movie, 0, 0);
  return NO_VALUE;
}

Value MethodSetVolume(Value volume) {
  // QuickTime's volume is a signed 16-bit fixed-point number in which 256 is full volume, and
  // scripts pass and receive it in that raw form.
  WithController()->DoAction(kActionSetVolume, ActionValue(static_cast<int16_t>(ValueToLong(volume))));
  return NO_VALUE;
}

Value MethodGetVolume() {
  int16_t volume = 0;
  WithController()->DoAction(kActionGetVolume, &volume);
  return MakeFixnum(volume);
}

Value MethodSetLooping(Value flag) {
  ObjMovie* view = WithController();
  // The wish is kept on the view as well as sent to the controller; get-looping? asks the
  // controller, not this field.
  view->looping = IsTrue(flag);
  view->DoAction(kActionSetLooping, ActionValue(view->looping));
  return Bool(view->looping);
}

Value MethodGetLooping() {
  uint8_t looping = 0;
  WithController()->DoAction(kActionGetLooping, &looping);
  return Bool(looping != 0);
}

Value MethodSetController(Value flag) {
  ObjMovie* view = SelfMovieView();
  // Stored before the controller test, so a view without one still remembers the choice, and
  // get-controller? and standard-size follow it.
  view->showController = IsTrue(flag);
  if (!view->controller) return NO_VALUE;
  QuickTime.MCSetVisible(view->controller, view->showController);
  // The auto-place handler is script code and may close the view, so the reference is tested
  // before the view is touched again.
  WindowRef self(view);
  Send(view->boundInstance, movieSymbols.autoPlace, END);
  if (self.Get()) view->PlaceController();
  return NO_VALUE;
}

Value MethodGetController() { return Bool(SelfMovieView()->showController); }

Value MethodSetPlaySelection(Value flag) {
  WithController()->DoAction(kActionSetPlaySelection, ActionValue(IsTrue(flag)));
  return NO_VALUE;
}

Value MethodGetMovieTime() {
  QTMovie movie = SelfWithMovie()->movie;
  return LongToValue(MovieTimeToMilliseconds(QuickTime.GetMovieTime(movie, nullptr), QuickTime.GetMovieTimeScale(movie)));
}

Value MethodGetDuration() { return LongToValue(DurationMilliseconds(SelfWithMovie()->movie)); }

Value MethodGetMovieRect(Value part) {
  QTRect box;
  QuickTime.GetMovieBox(SelfWithMovie()->movie, &box);
  return GetRectPart(box.left, box.top, box.right, box.bottom, part);
}

Value MethodStandardSize() {
  ObjMovie* view = SelfMovieView();
  // Measured from the natural box, not the movie's current one, so no loaded movie is demanded. A
  // 320 by 240 box gives 320 by 240, plus kControllerHeight in height when the controller is to be
  // shown.
  const Rect& box = view->naturalBox;
  return PointToValue(box.right - box.left, box.bottom - box.top + (view->showController ? kControllerHeight : 0));
}

Value MethodGetNbTrack() { return LongToValue(QuickTime.GetMovieTrackCount(SelfWithMovie()->movie)); }

Value MethodTrackEnabled(Value index) {
  QTTrack track = TrackAt(SelfWithMovie(), index);
  return Bool(track && QuickTime.GetTrackEnabled(track));
}

Value MethodSetTrackEnabled(Value index, Value flag) {
  QTTrack track = TrackAt(SelfWithMovie(), index);
  if (track) QuickTime.SetTrackEnabled(track, IsTrue(flag));
  return NO_VALUE;
}

Value MethodGetTrackType(Value index) {
  QTTrack track = TrackAt(SelfWithMovie(), index);
  // An index without a track answers these four spaces; the fifth byte stays NUL and ends the
  // string.
  char text[5] = "    ";
  if (track) {
    uint32_t type = 0, creator = 0;
    // The handler's name comes back as a Pascal string, at most a length byte and 255 characters,
    // so the buffer must keep this size.
    uint8_t name[256] = {};
    QuickTime.GetMediaHandlerDescription(QuickTime.GetTrackMedia(track), &type, name, &creator);
    // The first character sits in the highest byte: 0x76696465 gives "vide".
    for (int i = 0; i < 4; i++) text[i] = static_cast<char>(type >> (24 - 8 * i));
  }
  return NewStringCopy(text);
}

// --- global primitives ---

Value PrimStopMovies() {
  for (ObjMovie* view = Movies.newest; view;) {
    // The next view is held by reference before Stop, since the chain may change while it runs and
    // a raw pointer could then dangle.
    WindowRef next(view->nextMovie);
    view->Stop();
    view = static_cast<ObjMovie*>(next.Get());
  }
  ProcessEvents(0, 0);
  return NO_VALUE;
}

Value PrimMoviePresent() { return Bool(Movies.newest != nullptr); }

Value PrimAllMovies() {
  Value list = NIL;
  // Consing at the front reverses the chain: views met as C, B, A give the list (A B C), so the
  // newest comes last.
  for (ObjMovie* view = Movies.newest; view; view = view->nextMovie) list = Cons(ValueOfPeer(view), list);
  return list;
}

Value PrimGetDurationMovie(Value pathname) {
  // This primitive is defined even when QuickTime did not start, so it must check before making
  // any QuickTime call.
  if (!Movies.available) RaiseError(kErrInputOutput, MakeFixnum(kQuickTimeUnavailable));
  FileSpec file = FileSpec::FromValue(pathname);
  QuickTimeFileRecord record;
  file.GetFSSpec(&record);
  QTMovie movie = MovieFromFile(record);
  // The movie is owned here and both its duration and its scale are read from it, so this has to
  // come before the disposal.
  const int32_t duration = DurationMilliseconds(movie);
  QuickTime.DisposeMovie(movie);
  return LongToValue(duration);
}

Value PrimQuickTimeP() { return Bool(Movies.available); }

Value PrimQuickTimeVersion() {
  if (Movies.available) return Int64ToValue(Movies.version);
  // With QuickTime not running, it is loaded just for the question and taken down again; 0 means
  // it could not be loaded, initialised or asked.
  if (!LoadQuickTimeLibrary()) return MakeFixnum(0);
  int32_t version = 0;
  if (QuickTime.InitializeQTML(0) == 0) {
    if (QuickTime.Gestalt(kQuickTimeGestalt, &version) != 0) version = 0;
    // Termination pairs only with a successful initialisation, while the library is freed in
    // either case.
    QuickTime.TerminateQTML();
  }
  FreeQuickTimeLibrary();
  return Int64ToValue(static_cast<uint32_t>(version));
}

}  // namespace

void DefineMovieMethods(Module& module, Value cls) {
  module.DefineClassPrimitive0(cls, "start", MethodStart<true>);
  module.DefineClassPrimitive0(cls, "play", MethodStart<false>);
  module.DefineClassPrimitive0(cls, "stop", MethodStop);
  module.DefineClassPrimitive0(cls, "done?", MethodDone);
  module.DefineClassPrimitive0(cls, "go-to-beginning", MethodGoToBeginning);
  module.DefineClassPrimitive1(cls, "go-to", MethodGoTo);
  module.DefineClassPrimitive0(cls, "go-to-end", MethodGoToEnd);
  module.DefineClassPrimitive0(cls, "preroll", MethodPreroll);
  module.DefineClassPrimitive1(cls, "set-volume", MethodSetVolume);
  module.DefineClassPrimitive0(cls, "get-volume", MethodGetVolume);
  module.DefineClassPrimitive1(cls, "set-looping?", MethodSetLooping);
  module.DefineClassPrimitive0(cls, "get-looping?", MethodGetLooping);
  module.DefineClassPrimitive1(cls, "set-controller?", MethodSetController);
  module.DefineClassPrimitive0(cls, "get-controller?", MethodGetController);
  module.DefineClassPrimitive1(cls, "set-play-selection?", MethodSetPlaySelection);
  module.DefineClassPrimitive0(cls, "get-movie-time", MethodGetMovieTime);
  module.DefineClassPrimitive0(cls, "get-duration", MethodGetDuration);
  module.DefineClassPrimitive1(cls, "get-movie-rect", MethodGetMovieRect);
  module.DefineClassPrimitive0(cls, "standard-size", MethodStandardSize);
  module.DefineClassPrimitive0(cls, "get-nb-track", MethodGetNbTrack);
  module.DefineClassPrimitive1(cls, "track-enabled?", MethodTrackEnabled);
  module.DefineClassPrimitive2(cls, "set-track-enabled", MethodSetTrackEnabled);
  module.DefineClassPrimitive1(cls, "get-track-type", MethodGetTrackType);
}

void DefineQuickTimePrimitives(Module& module) {
  module.DefinePrimitive0("stop-movies", PrimStopMovies);
  module.DefinePrimitive0("movie-present?", PrimMoviePresent);
  module.DefinePrimitive0("all-movies", PrimAllMovies);
}

void DefineMoviePrimitives(Module& module) {
  module.DefinePrimitive1("get-duration-movie", PrimGetDurationMovie);
  module.DefinePrimitive0("quicktime?", PrimQuickTimeP);
  module.DefinePrimitive0("quicktime-version", PrimQuickTimeVersion);
}
