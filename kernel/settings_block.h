// The settings block in force and the memory budget, with their built-in defaults: read by the
// kernel as it lays out its memory; the resource module reads and writes their stored forms.
#pragma once

#include <cstdint>
#include <string>

// Same field order and widths as the stored 'PREF' 256, in the machine's byte order.
struct PrefSettingsBlock {
  int32_t symbolEntries;
  int32_t lispStackWords;
  int32_t prologStackWords;
  int32_t cells;
  int32_t minIndirectBytes;
  int32_t handleReserve;
  int32_t nativeStackBytes;
  int32_t cellSurplusPercent;
  int32_t handleSurplusPercent;
  int16_t reserved1;
  int16_t reserved2;
  int32_t minQuickTimeVersion;
  int16_t frameWidth;
  int16_t frameHeight;
  uint8_t language;
  uint8_t frameFlags;
  uint8_t quickTimeFlags;
  char title[41];
};
static_assert(sizeof(PrefSettingsBlock) == 92, "the settings block is 92 bytes");

enum FrameFlag : uint8_t {
  kFrameMenuBar = 0x01,
  kFrameBorderless = 0x02,
  kFrameTopmost = 0x04,
  kFrameQuickTime = 0x10,
  kFrameBlackDesktop = 0x20,
  kFrameMaximised = 0x80,
};

enum Language : uint8_t { kEnglish = 0, kFrench = 1, kSpanish = 2 };

extern PrefSettingsBlock PrefSettings;
extern int32_t MemoryBudget;
// The built-in settings, which a run that reads no fork (the tools, the tests) keeps.
extern const PrefSettingsBlock kDefaultSettings;
constexpr int32_t kDefaultBudget = 30000000;

// The memory sizes of the settings block, under the names an application's manifest gives them,
// with the values a memory layout can use. A count larger than the values can name is no fault:
// the layout caps it.
struct MemorySetting {
  const char* name;
  int32_t PrefSettingsBlock::*field;
  int32_t least;
  int32_t most;
};
extern const MemorySetting kMemorySettings[9];
// The settings that no memory layout can use, written as a list of names and values, as
// "(:cells 0)"; empty when the layout can use them all.
std::string UnusableMemorySettings(const PrefSettingsBlock& settings);

// Back to the built-in defaults (start-up state; tests use it between cases).
void ResetSettings();
