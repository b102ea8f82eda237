// The international settings module: the [intl] section of win.ini and the decimal mark.
#include "services/intl.h"

#include <windows.h>

#include "kernel/module.h"
#include "kernel/number.h"

namespace {
// Reads the user's regional settings through the Windows profile calls, with a fallback for each
// key, and keeps nothing between calls. Native code gets the date and time settings as a struct;
// the language gets only the decimal mark, as a fixnum from a primitive that the module defines in
// Init.
constexpr const char* kSection = "intl";
}  // namespace

// --- native operations ---

IntlSettings ReadIntlSettings() {
  IntlSettings settings;
  settings.dateOrder = static_cast<int>(GetProfileIntA(kSection, "iDate", 0));
  settings.timeFormat = static_cast<int>(GetProfileIntA(kSection, "iTime", 0));
  // The size counts the closing zero, so a two-byte field keeps one character: "--" is cut to "-".
  GetProfileStringA(kSection, "sDate", "/", settings.dateSeparator, sizeof settings.dateSeparator);
  GetProfileStringA(kSection, "sTime", ":", settings.timeSeparator, sizeof settings.timeSeparator);
  GetProfileStringA(kSection, "s1159", "AM", settings.morning, sizeof settings.morning);
  GetProfileStringA(kSection, "s2359", "PM", settings.afternoon, sizeof settings.afternoon);
  return settings;
}

uint8_t DecimalMark() {
  char mark[2];
  GetProfileStringA(kSection, "sDecimal", ".", mark, sizeof mark);
  // Where char is signed, the cast keeps codes above 127 positive: byte 0xB7 gives 183, not -73.
  return static_cast<uint8_t>(mark[0]);
}

// --- primitives ---

static Value PrimGetDotmark() { return MakeFixnum(DecimalMark()); }

// --- module ---

namespace {
class IntlModule : public Module {
 public:
  IntlModule() : Module("Interfac/Intl") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("get-dotmark", PrimGetDotmark);
  }
};
IntlModule module;
}  // namespace
// The object has internal linkage, so other files can reach it only through this reference.
Module& InterfacIntlModule = module;
