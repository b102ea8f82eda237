// Building movies from the language: movie files, tracks, media, edits and atom containers.
#include "services/movie_editing.h"


#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "services/movie.h"
#include "services/movie_images.h"
#include "services/movie_methods.h"
#include "services/movie_sprites.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"

namespace {

// Lets the language build QuickTime movies through methods of a movie view. Most methods take the
// view's movie, convert their arguments, call QuickTime and raise a kernel error on a failing
// result. Tracks, media and atom containers travel through the language as generic pointers, which
// QuickTimeObjectOf checks and unwraps on their way back. A movie is usually built in order:
// create the file, add a track and its media, edit the media between begin-media-edits and
// end-media-edits, insert it into the track, add the movie resource and close the file by the
// reference that create-movie-file returned.
constexpr int16_t kSystemScript = -2;  // the script of new movie files: the system's own

// The file of a pathname as QuickTime's record; a file not there yet is no error, since these
// methods make it.
QuickTimeFileRecord FileRecord(Value pathname) {
  FileSpec file = FileSpec::FromValue(pathname);
  QuickTimeFileRecord record;
  const int16_t code = file.GetFSSpec(&record);
  if (code != kQuickTimeFileNotFound) CheckQuickTime(code);
  return record;
}

// For QuickTime calls that report no result code of their own. It reads the error of the latest
// Movie Toolbox call, so it has to follow the call it checks directly.
void CheckMoviesError() { CheckQuickTime(QuickTime.GetMoviesError()); }

// The pointer type does not tell a track from a media or a container, so callers must hand each
// value back to a method that expects that kind.
Value NewQuickTimeValue(void* object) { return NewGenericPointer(object); }

// --- methods ---

// The view's controller and movie go; the file's new movie becomes the view's, without a controller.
Value MethodCreateMovieFile(Value pathname, Value creator, Value flags) {
  ObjMovie* view = SelfMovieView();
  // The arguments are converted before DiscardMovie, so a bad one raises while the view still has
  // its old movie.
  const QuickTimeFileRecord record = FileRecord(pathname);
  const OSType code = StringToOSType(creator);
  const int32_t fileFlags = ValueToLong(flags);
  view->DiscardMovie();
  // The new movie takes the current port, which must therefore be this view's.
  QuickTime.SetPort(view->port);
  int16_t reference = 0;
  QTMovie movie = nullptr;
  CheckQuickTime(QuickTime.CreateMovieFile(&record, code, kSystemScript, fileFlags, &reference, &movie));
  view->movie = movie;
  // The file stays open under this reference; add-movie-resource and close-movie-file take it as
  // their argument.
  return MakeFixnum(reference);
}

Value MethodCloseMovieFile(Value reference) {
  QuickTime.CloseMovieFile(static_cast<int16_t>(ValueToLong(reference)));
  return NO_VALUE;
}

Value MethodAddMovieResource(Value reference, Value resourceId, Value name) {
  QTMovie movie = SelfWithMovie()->movie;
  // QuickTime takes the id by address and may write back the one it chose. That value stays in
  // this local and is not returned to the language.
  int16_t id = static_cast<int16_t>(ValueToLong(resourceId));
  const CountedString counted = StringToPStr(name);
  CheckQuickTime(QuickTime.AddMovieResource(movie, static_cast<int16_t>(ValueToLong(reference)), &id, counted.Bytes()));
  return NO_VALUE;
}

Value MethodFlattenMovie(Value flags, Value pathname, Value creator, Value fileFlags, Value resourceId, Value name) {
  QTMovie movie = SelfWithMovie()->movie;
  const QuickTimeFileRecord record = FileRecord(pathname);
  int16_t id = static_cast<int16_t>(ValueToLong(resourceId));
  const CountedString counted = StringToPStr(name);
  QuickTime.FlattenMovie(movie, ValueToLong(flags), &record, StringToOSType(creator), kSystemScript,
                         ValueToLong(fileFlags), &id, counted.Bytes());
  // FlattenMovie's outcome is read from the toolbox error, with no other QuickTime call in
  // between.
  CheckMoviesError();
  return NO_VALUE;
}

// Width and height become 16.16 fixed-point numbers.
Value MethodNewMovieTrack(Value width, Value height, Value volume) {
  QTMovie movie = SelfWithMovie()->movie;
  // A width of 320 becomes 320 * 65536 = 20971520. Shifting as unsigned keeps negative numbers
  // defined, and sizes above 32767 do not fit the signed result. The volume is not shifted:
  // QuickTime reads it as 8.8 fixed point, so 256 is full volume.
  QTTrack track = QuickTime.NewMovieTrack(movie, static_cast<int32_t>(static_cast<uint32_t>(ValueToLong(width)) << 16),
                                          static_cast<int32_t>(static_cast<uint32_t>(ValueToLong(height)) << 16),
                                          static_cast<int16_t>(ValueToLong(volume)));
  CheckMoviesError();
  return NewQuickTimeValue(track);
}

Value MethodNewTrackMedia(Value track, Value type, Value timeScale) {
  QTTrack raw = static_cast<QTTrack>(QuickTimeObjectOf(track));
  // With no data reference given, the media's samples go to the file that belongs to the movie.
  QTMedia media = QuickTime.NewTrackMedia(raw, StringToOSType(type), ValueToLong(timeScale), nullptr, 0);
  CheckMoviesError();
  return NewQuickTimeValue(media);
}

// Edit points to a member of QuickTimeRoutines that itself holds a function pointer. The routine
// is thus looked up at the call, and one body serves both begin-media-edits and end-media-edits.
template <int16_t (*QuickTimeRoutines::*Edit)(QTMedia)>
Value MethodMediaEdits(Value media) {
  CheckQuickTime((QuickTime.*Edit)(static_cast<QTMedia>(QuickTimeObjectOf(media))));
  return NO_VALUE;
}

Value MethodInsertMediaIntoTrack(Value track, Value trackStart, Value mediaTime, Value mediaDuration, Value rate) {
  // Times pass through unconverted, unlike the millisecond arguments of the selection methods: the
  // track start is in the movie's time scale, the media time and duration are in the media's, and
  // the rate is 16.16 fixed point.
  CheckQuickTime(QuickTime.InsertMediaIntoTrack(static_cast<QTTrack>(QuickTimeObjectOf(track)), ValueToLong(trackStart),
                                                ValueToLong(mediaTime), ValueToLong(mediaDuration), ValueToLong(rate)));
  return NO_VALUE;
}

Value MethodSetMovieSelection(Value start, Value duration) {
  QTMovie movie = SelfWithMovie()->movie;
  const int32_t scale = QuickTime.GetMovieTimeScale(movie);
  // Start and duration are converted separately, each cut to a whole unit: 1000 ms and 500 ms at
  // scale 600 become 600 and 300.
  QuickTime.SetMovieSelection(movie, MillisecondsToMovieTime(ValueToLong(start), scale),
                              MillisecondsToMovieTime(ValueToLong(duration), scale));
  CheckMoviesError();
  return NO_VALUE;
}

Value MethodAddMovieSelection(Value other) {
  QTMovie movie = SelfWithMovie()->movie;
  CheckQuickTime(QuickTime.AddMovieSelection(movie, MovieOfView(other)));
  return NO_VALUE;
}

Value MethodInsertMovieSegment(Value source, Value sourceStart, Value sourceDuration, Value destinationStart) {
  QTMovie movie = SelfWithMovie()->movie;
  QTMovie from = MovieOfView(source);
  // The movies may count time differently, so source times use the source's scale and the
  // insertion point uses the destination's. With scales 600 and 1000, 500 ms is 300 in the source
  // but 500 in the destination.
  const int32_t sourceScale = QuickTime.GetMovieTimeScale(from), scale = QuickTime.GetMovieTimeScale(movie);
  QuickTime.InsertMovieSegment(from, movie, MillisecondsToMovieTime(ValueToLong(sourceStart), sourceScale),
                               MillisecondsToMovieTime(ValueToLong(sourceDuration), sourceScale),
                               MillisecondsToMovieTime(ValueToLong(destinationStart), scale));
  return NO_VALUE;
}

// The container is the caller's to release, through qt-dispose-atom-container.
Value MethodQtNewAtomContainer() {
  QTHandle container = nullptr;
  CheckQuickTime(QuickTime.QTNewAtomContainer(&container));
  return NewQuickTimeValue(container);
}

Value MethodQtRemoveChildren(Value container, Value parent) {
  // The result code is returned as a number rather than raised, so a failure is for the caller to
  // test.
  return MakeFixnum(QuickTime.QTRemoveChildren(ContainerOf(container), ValueToLong(parent)));
}

// The value is emptied first, so that no later call reaches the freed container.
Value MethodQtDisposeAtomContainer(Value container) {
  QTHandle raw = ContainerOf(container);
  PointerType::SetRawPointer(container, nullptr);
  CheckQuickTime(QuickTime.QTDisposeAtomContainer(raw));
  return NO_VALUE;
}

}  // namespace

void* QuickTimeObjectOf(Value pointer) {
  // The tag is tested first, since just a pointer value has a pointer type to look at.
  if (GetTag(pointer) != TAG_POINTER || PointerTypeOf(pointer).Index() != kGenericPointerType)
    RaiseError(kErrBadArgument, pointer);
  void* raw = PointerType::GetRawPointer(pointer);
  if (!raw) RaiseError(kErrBadArgument, pointer);
  return raw;
}

QTMovie MovieOfView(Value view) {
  if (!IsObjectValue(view)) RaiseError(kErrBadArgument, view);
  Value peer = GetObjectPeer(view);
  // The peer is taken as a native object only after both tag and type agree, and cast to ObjMovie
  // only after IsObjMovie has confirmed it.
  CppObject* native = GetTag(peer) == TAG_POINTER && PointerTypeOf(peer).Index() == kCppObjectType ? CppObjectOf(peer)
                                                                                                   : nullptr;
  if (!native || !native->IsObjMovie()) RaiseError(kErrBadArgument, view);
  QTMovie movie = static_cast<ObjMovie*>(native)->movie;
  if (!movie) RaiseError(kErrQuickTime, view);
  return movie;
}

void DefineMovieBuildingMethods(Module& module, Value cls) {
  // The digit in each registration call is the number of Value parameters of the method, and the
  // two have to change together.
  module.DefineClassPrimitive3(cls, "create-movie-file", MethodCreateMovieFile);
  module.DefineClassPrimitive1(cls, "close-movie-file", MethodCloseMovieFile);
  module.DefineClassPrimitive3(cls, "add-movie-resource", MethodAddMovieResource);
  module.DefineClassPrimitive6(cls, "flatten-movie", MethodFlattenMovie);
  module.DefineClassPrimitive3(cls, "new-movie-track", MethodNewMovieTrack);
  module.DefineClassPrimitive3(cls, "new-track-media", MethodNewTrackMedia);
  module.DefineClassPrimitive1(cls, "begin-media-edits", MethodMediaEdits<&QuickTimeRoutines::BeginMediaEdits>);
  module.DefineClassPrimitive1(cls, "end-media-edits", MethodMediaEdits<&QuickTimeRoutines::EndMediaEdits>);
  module.DefineClassPrimitive5(cls, "insert-media-into-track", MethodInsertMediaIntoTrack);
  module.DefineClassPrimitive2(cls, "set-movie-selection", MethodSetMovieSelection);
  module.DefineClassPrimitive1(cls, "add-movie-selection", MethodAddMovieSelection);
  module.DefineClassPrimitive4(cls, "insert-movie-segment", MethodInsertMovieSegment);
  module.DefineClassPrimitive0(cls, "qt-new-atom-container", MethodQtNewAtomContainer);
  module.DefineClassPrimitive2(cls, "qt-remove-children", MethodQtRemoveChildren);
  module.DefineClassPrimitive1(cls, "qt-dispose-atom-container", MethodQtDisposeAtomContainer);
  DefineSpriteMethods(module, cls);
  DefineImageMethods(module, cls);
}
