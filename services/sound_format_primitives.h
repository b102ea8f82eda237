// The primitives that read sound headers and convert between WAVE files, AIFF files and 'snd '
// resources, registered by the sound module.
#pragma once

#include "kernel/module.h"

void DefineSoundFormatPrimitives(Module& m);
