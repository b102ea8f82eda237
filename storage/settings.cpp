// The settings block and the memory budget: built-in defaults, and the stored big-endian forms.
#include "storage/settings.h"

#include <cstring>

static const PrefSettingsBlock kDefaultSettings = {
    22000, 32000, 8192, 300000, 1500000, 1000000, 700000, 0, 30,
    1792, 305, 0, 640, 480, kEnglish, 0x09, 0, ""};

constexpr int32_t kDefaultBudget = 30000000;

PrefSettingsBlock PrefSettings = kDefaultSettings;
int32_t MemoryBudget = kDefaultBudget;

static int32_t BigEndian32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

static int16_t BigEndian16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

bool ApplyPrefResource(const uint8_t* bytes, size_t size) {
  if (size < kPrefSize) return false;
  const size_t titleOffset = offsetof(PrefSettingsBlock, title);
  if (!memchr(bytes + titleOffset, 0, kPrefSize - titleOffset)) return false;
  PrefSettingsBlock& s = PrefSettings;
  int32_t* words[] = {&s.symbolEntries, &s.lispStackWords, &s.prologStackWords, &s.cells,
                      &s.minIndirectBytes, &s.handleReserve, &s.nativeStackBytes,
                      &s.cellSurplusPercent, &s.handleSurplusPercent};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++) *words[i] = BigEndian32(bytes + 4 * i);
  s.reserved1 = BigEndian16(bytes + 36);
  s.reserved2 = BigEndian16(bytes + 38);
  s.minQuickTimeVersion = BigEndian32(bytes + 40);
  s.frameWidth = BigEndian16(bytes + 44);
  s.frameHeight = BigEndian16(bytes + 46);
  // Bytes 48 to 91 (language, flags, title) are taken unchanged.
  memcpy(&s.language, bytes + 48, kPrefSize - 48);
  return true;
}

bool ApplySizeResource(const uint8_t* bytes, size_t size) {
  if (size < kSizeResourceMinimum) return false;
  MemoryBudget = BigEndian32(bytes + 2);
  return true;
}

void ResetSettings() {
  PrefSettings = kDefaultSettings;
  MemoryBudget = kDefaultBudget;
}
