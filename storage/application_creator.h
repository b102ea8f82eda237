// The creator code the application object declares for new files and databases, read through a
// function that the application module installs; NIL until then.
#pragma once

#include "kernel/value.h"

using ApplicationCreatorReader = Value (*)();
void SetApplicationCreatorReader(ApplicationCreatorReader reader);
Value ApplicationCreator();
