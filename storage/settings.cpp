// The stored big-endian forms of the settings block and the memory budget.
#include "storage/settings.h"

#include <cstring>
#include <iterator>

namespace {
// The int32 fields from offset 0, in their stored order.
constexpr int32_t PrefSettingsBlock::*kWordFields[] = {
    &PrefSettingsBlock::symbolEntries,     &PrefSettingsBlock::lispStackWords,   &PrefSettingsBlock::prologStackWords,
    &PrefSettingsBlock::cells,             &PrefSettingsBlock::minIndirectBytes, &PrefSettingsBlock::handleReserve,
    &PrefSettingsBlock::nativeStackBytes,  &PrefSettingsBlock::cellSurplusPercent,
    &PrefSettingsBlock::handleSurplusPercent};
constexpr size_t kReservedAt = 36;
constexpr size_t kQuickTimeVersionAt = 40;
constexpr size_t kFrameSizeAt = 44;
constexpr size_t kUnconvertedAt = 48;  // language, flags, QuickTime flags and title: bytes as they are
constexpr size_t kPreferredSizeAt = 2;
constexpr size_t kMinimumSizeAt = 6;
}  // namespace

static int32_t BigEndian32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

static int16_t BigEndian16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

static void PutBigEndian(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

bool ApplyPrefResource(const uint8_t* bytes, size_t size) {
  if (size < kPrefSize) return false;
  const size_t titleOffset = offsetof(PrefSettingsBlock, title);
  if (!memchr(bytes + titleOffset, 0, kPrefSize - titleOffset)) return false;
  PrefSettingsBlock& s = PrefSettings;
  for (size_t i = 0; i < std::size(kWordFields); i++) s.*kWordFields[i] = BigEndian32(bytes + 4 * i);
  s.reserved1 = BigEndian16(bytes + kReservedAt);
  s.reserved2 = BigEndian16(bytes + kReservedAt + 2);
  s.minQuickTimeVersion = BigEndian32(bytes + kQuickTimeVersionAt);
  s.frameWidth = BigEndian16(bytes + kFrameSizeAt);
  s.frameHeight = BigEndian16(bytes + kFrameSizeAt + 2);
  memcpy(&s.language, bytes + kUnconvertedAt, kPrefSize - kUnconvertedAt);
  return true;
}

void StorePrefResource(const PrefSettingsBlock& s, uint8_t (&bytes)[kPrefSize]) {
  for (size_t i = 0; i < std::size(kWordFields); i++) PutBigEndian(bytes + 4 * i, static_cast<uint32_t>(s.*kWordFields[i]), 4);
  PutBigEndian(bytes + kReservedAt, static_cast<uint16_t>(s.reserved1), 2);
  PutBigEndian(bytes + kReservedAt + 2, static_cast<uint16_t>(s.reserved2), 2);
  PutBigEndian(bytes + kQuickTimeVersionAt, static_cast<uint32_t>(s.minQuickTimeVersion), 4);
  PutBigEndian(bytes + kFrameSizeAt, static_cast<uint16_t>(s.frameWidth), 2);
  PutBigEndian(bytes + kFrameSizeAt + 2, static_cast<uint16_t>(s.frameHeight), 2);
  memcpy(bytes + kUnconvertedAt, &s.language, kPrefSize - kUnconvertedAt);
}

bool ApplySizeResource(const uint8_t* bytes, size_t size) {
  if (size < kSizeResourceMinimum) return false;
  MemoryBudget = BigEndian32(bytes + kPreferredSizeAt);
  return true;
}

void StoreSizeResource(int32_t budget, uint8_t (&bytes)[kSizeResourceSize]) {
  memset(bytes, 0, kSizeResourceSize);
  PutBigEndian(bytes + kPreferredSizeAt, static_cast<uint32_t>(budget), 4);
  PutBigEndian(bytes + kMinimumSizeAt, static_cast<uint32_t>(budget), 4);
}
