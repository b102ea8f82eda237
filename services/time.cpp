// The time module: the clock in the system's time scale; the date primitives come with the services.
#include "services/time.h"

#include <ctime>

#include "kernel/module.h"
#include "kernel/module_list.h"

// --- native operations ---

uint32_t GetDateTime() {
  return static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)) + kDateTimeOf1970);
}

// --- module ---

namespace {
class TimeModule : public Module {
 public:
  TimeModule() : Module("Interfac/Time") {}
};
TimeModule module;
}  // namespace
Module& InterfacTimeModule = module;
