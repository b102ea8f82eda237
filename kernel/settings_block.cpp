// The settings block in force, the memory budget and their built-in defaults.
#include "kernel/settings_block.h"

const PrefSettingsBlock kDefaultSettings = {
    22000, 32000, 8192, 300000, 1500000, 1000000, 700000, 0, 30,
    1792, 305, 0, 640, 480, kEnglish, 0x09, 0, ""};

namespace {
constexpr int32_t kWholeSurplus = 100;  // percent: the cells and the handle reserve share the surplus
}  // namespace

// The start needs two cells besides cell 0: the empty string and the cell that ends the chain of
// heap blocks.
const MemorySetting kMemorySettings[9] = {
    {":symbols", &PrefSettingsBlock::symbolEntries, 1, INT32_MAX},
    {":lisp-stack", &PrefSettingsBlock::lispStackWords, 1, INT32_MAX},
    {":prolog-stack", &PrefSettingsBlock::prologStackWords, 1, INT32_MAX},
    {":cells", &PrefSettingsBlock::cells, 2, INT32_MAX},
    {":heap", &PrefSettingsBlock::minIndirectBytes, 1, INT32_MAX},
    {":handle-reserve", &PrefSettingsBlock::handleReserve, 0, INT32_MAX},
    {":native-stack", &PrefSettingsBlock::nativeStackBytes, 0, INT32_MAX},
    {":cell-surplus", &PrefSettingsBlock::cellSurplusPercent, 0, kWholeSurplus},
    {":handle-surplus", &PrefSettingsBlock::handleSurplusPercent, 0, kWholeSurplus},
};

PrefSettingsBlock PrefSettings = kDefaultSettings;
int32_t MemoryBudget = kDefaultBudget;

// ":cells 0"
static std::string NameAndValue(const MemorySetting& setting, const PrefSettingsBlock& s) {
  return std::string(setting.name) + " " + std::to_string(s.*setting.field);
}

// The percentages, whose most is the whole surplus, share it.
std::string UnusableMemorySettings(const PrefSettingsBlock& s) {
  std::string shares;
  int32_t shared = 0;
  for (const MemorySetting& setting : kMemorySettings) {
    if (s.*setting.field < setting.least || s.*setting.field > setting.most) return "(" + NameAndValue(setting, s) + ")";
    if (setting.most != kWholeSurplus) continue;
    shared += s.*setting.field;
    shares += (shares.empty() ? "" : " ") + NameAndValue(setting, s);
  }
  return shared > kWholeSurplus ? "(" + shares + ")" : "";
}

void ResetSettings() {
  PrefSettings = kDefaultSettings;
  MemoryBudget = kDefaultBudget;
}
