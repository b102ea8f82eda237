// The application object: the global Appl that the application stores it in, and the creator
// code it declares.
#pragma once

#include "kernel/value.h"

// The value of creator as seen from the object in Appl; nil when Appl holds no object.
Value GetApplCreator();
