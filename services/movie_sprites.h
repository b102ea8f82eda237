// Sprites of QuickTime sprite movies: the property atoms of a sprite container, sprites put into
// a key-frame sample, samples added to a sprite track's media.
#pragma once

#include <cstdint>

#include "kernel/four_char_code.h"
#include "kernel/value.h"
#include "storage/quicktime_library.h"

class Module;

// QuickTime's atom types of sprite properties and of a sample's sprites.
constexpr uint32_t kSpriteMatrix = 1;
constexpr uint32_t kSpriteVisible = 4;
constexpr uint32_t kSpriteLayer = 5;
constexpr uint32_t kSpriteImageIndex = 100;
constexpr OSType kSpriteAtom = FourCharCode("sprt");

// A QuickTime result as a kernel error: 0 and -39 (end of data) are none; -47 and -49 raise 38,
// -48 33, -35, -44 and -46 45, -43 31, -33 and -34 46; any other code 36 with the code.
void MovieErrorToKernelError(int16_t code);

// Replaces the property atom (id 1) at the container's root, or inserts it; when that fails
// every child of the root is removed and the error answered.
int16_t SetSpriteProperty(QTHandle container, uint32_t type, const void* data, int32_t size);
// The matrix property: the identity translated by (h, v), each element big-endian.
QTMatrix SpriteMatrix(int32_t h, int32_t v);

// set-sprite-location, -visible, -layer, -image-index, add-sprite-to-sample and
// add-sprite-sample-to-media.
void DefineSpriteMethods(Module& module, Value cls);
