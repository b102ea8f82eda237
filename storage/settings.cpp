// The stored big-endian forms of the settings block and the memory budget.
#include "kernel/byte_order.h"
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
// The nine word fields fill bytes 0 to 35, so the first 16-bit field starts at 36; adding a word
// field would shift every offset below.
constexpr size_t kReservedAt = 36;
constexpr size_t kQuickTimeVersionAt = 40;
constexpr size_t kFrameSizeAt = 44;
constexpr size_t kUnconvertedAt = 48;  // language, flags, QuickTime flags and title: bytes as they are
constexpr size_t kPreferredSizeAt = 2;
constexpr size_t kMinimumSizeAt = 6;
}  // namespace

// Both checks come before the first assignment, so a false return leaves PrefSettings as it was.
// Bytes beyond kPrefSize are ignored.
bool ApplyPrefResource(const uint8_t* bytes, size_t size) {
  if (size < kPrefSize) return false;
  const size_t titleOffset = offsetof(PrefSettingsBlock, title);
  // A title with no zero byte inside the block is refused. The struct's own offset is used on the
  // stored bytes, so title must sit at the same place in both.
  if (!memchr(bytes + titleOffset, 0, kPrefSize - titleOffset)) return false;
  PrefSettingsBlock& s = PrefSettings;
  // The table index gives the position: i = 3 reads bytes 12 to 15 into cells, and 00 00 01 00
  // there becomes 256.
  for (size_t i = 0; i < std::size(kWordFields); i++) s.*kWordFields[i] = static_cast<int32_t>(ReadBig32(bytes + 4 * i));
  s.reserved1 = static_cast<int16_t>(ReadBig16(bytes + kReservedAt));
  s.reserved2 = static_cast<int16_t>(ReadBig16(bytes + kReservedAt + 2));
  s.minQuickTimeVersion = static_cast<int32_t>(ReadBig32(bytes + kQuickTimeVersionAt));
  s.frameWidth = static_cast<int16_t>(ReadBig16(bytes + kFrameSizeAt));
  s.frameHeight = static_cast<int16_t>(ReadBig16(bytes + kFrameSizeAt + 2));
  // One copy runs from language through the members after it, so their order and padding in the
  // struct are part of the stored form.
  memcpy(&s.language, bytes + kUnconvertedAt, kPrefSize - kUnconvertedAt);
  return true;
}

// Must mirror ApplyPrefResource offset for offset; the array reference makes the compiler enforce
// the buffer's size.
void StorePrefResource(const PrefSettingsBlock& s, uint8_t (&bytes)[kPrefSize]) {
  for (size_t i = 0; i < std::size(kWordFields); i++) WriteBig32(bytes + 4 * i, static_cast<uint32_t>(s.*kWordFields[i]));
  WriteBig16(bytes + kReservedAt, static_cast<uint16_t>(s.reserved1));
  WriteBig16(bytes + kReservedAt + 2, static_cast<uint16_t>(s.reserved2));
  WriteBig32(bytes + kQuickTimeVersionAt, static_cast<uint32_t>(s.minQuickTimeVersion));
  WriteBig16(bytes + kFrameSizeAt, static_cast<uint16_t>(s.frameWidth));
  WriteBig16(bytes + kFrameSizeAt + 2, static_cast<uint16_t>(s.frameHeight));
  memcpy(bytes + kUnconvertedAt, &s.language, kPrefSize - kUnconvertedAt);
}

// Only the preferred size, bytes 2 to 5, sets the budget; the minimum size is not consulted.
bool ApplySizeResource(const uint8_t* bytes, size_t size) {
  if (size < kSizeResourceMinimum) return false;
  MemoryBudget = static_cast<int32_t>(ReadBig32(bytes + kPreferredSizeAt));
  return true;
}

void StoreSizeResource(int32_t budget, uint8_t (&bytes)[kSizeResourceSize]) {
  // Clears the bytes that neither size covers, such as the two before the preferred size.
  memset(bytes, 0, kSizeResourceSize);
  WriteBig32(bytes + kPreferredSizeAt, static_cast<uint32_t>(budget));
  WriteBig32(bytes + kMinimumSizeAt, static_cast<uint32_t>(budget));
}
