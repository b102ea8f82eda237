// The methods of obj-movie and the global movie primitives.
#pragma once

#include "kernel/value.h"

class Module;

// The playback and track methods on the class.
void DefineMovieMethods(Module& module, Value cls);
// stop-movies, movie-present? and all-movies, which exist only with QuickTime.
void DefineQuickTimePrimitives(Module& module);
// get-duration-movie, quicktime? and quicktime-version, which always exist.
void DefineMoviePrimitives(Module& module);
