// The application's creator, through the reader the application module installs.
#include "storage/application_creator.h"

namespace {
ApplicationCreatorReader installedReader = nullptr;
}  // namespace

void SetApplicationCreatorReader(ApplicationCreatorReader reader) { installedReader = reader; }

Value ApplicationCreator() { return installedReader ? installedReader() : NIL; }
