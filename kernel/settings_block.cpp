// The settings block in force, the memory budget and their built-in defaults.
#include "kernel/settings_block.h"

const PrefSettingsBlock kDefaultSettings = {
    22000, 32000, 8192, 300000, 1500000, 1000000, 700000, 0, 30,
    1792, 305, 0, 640, 480, kEnglish, 0x09, 0, ""};

PrefSettingsBlock PrefSettings = kDefaultSettings;
int32_t MemoryBudget = kDefaultBudget;

void ResetSettings() {
  PrefSettings = kDefaultSettings;
  MemoryBudget = kDefaultBudget;
}
