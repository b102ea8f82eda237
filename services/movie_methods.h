// The methods of obj-movie and the global movie primitives.
#pragma once

#include "kernel/value.h"

class Module;
class ObjMovie;

// The movie view of self; kernel error 69 with self when self has none.
ObjMovie* SelfMovieView();
// The same for a view that has a movie: kernel error 62 with self for one without (a pathname
// view before loading, or after a failed load).
ObjMovie* SelfWithMovie();

// The playback and track methods on the class.
void DefineMovieMethods(Module& module, Value cls);
// stop-movies, movie-present? and all-movies, which exist only with QuickTime.
void DefineQuickTimePrimitives(Module& module);
// get-duration-movie, quicktime? and quicktime-version, which always exist.
void DefineMoviePrimitives(Module& module);
