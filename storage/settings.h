// The stored forms of the settings block ('PREF' 256) and of the memory budget ('SIZE' -1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/settings_block.h"

constexpr size_t kPrefSize = sizeof(PrefSettingsBlock);
constexpr size_t kSizeResourceMinimum = 6;  // uint16 flags, then the big-endian preferred size
constexpr size_t kSizeResourceSize = 10;    // and the minimum size, which nothing reads

// Copies a stored 'PREF' 256 over the settings; false (nothing changed) when it is too short or
// its title lacks the ending zero.
bool ApplyPrefResource(const uint8_t* bytes, size_t size);
// Takes the memory budget from a stored 'SIZE' -1; false when it is too short.
bool ApplySizeResource(const uint8_t* bytes, size_t size);
// The stored forms that the two functions above read: the settings, and a budget as both the
// preferred and the minimum size.
void StorePrefResource(const PrefSettingsBlock& settings, uint8_t (&bytes)[kPrefSize]);
void StoreSizeResource(int32_t budget, uint8_t (&bytes)[kSizeResourceSize]);
