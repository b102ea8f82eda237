// Building movies from the language: movie files, tracks, media, edits and atom containers, as
// methods of obj-movie; and the values through which QuickTime's objects reach the language.
#pragma once

#include <cstdint>

#include "kernel/value.h"
#include "storage/quicktime_library.h"

class Module;

// The raw pointer of a pointer value made by one of these methods (a track, a media, an atom
// container); anything else, or a container already disposed, is kernel error 2.
void* QuickTimeObjectOf(Value pointer);
inline QTHandle ContainerOf(Value pointer) { return static_cast<QTHandle>(QuickTimeObjectOf(pointer)); }
// The movie of a view given as argument: kernel error 2 for a value that is no movie view, 62
// (with the view) for one without a movie.
QTMovie MovieOfView(Value view);

// The editing and atom-container methods, the sprite methods and add-image-to-container.
void DefineMovieBuildingMethods(Module& module, Value cls);
