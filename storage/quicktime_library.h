// QuickTime for Windows, loaded at run time: its library, its entries, and the file record it uses.
#pragma once

#include <cstdint>

// QuickTime's file specification: volume reference, parent folder id and a counted name, packed
// on 2-byte boundaries as QuickTime lays it out.
#pragma pack(push, 2)
struct QuickTimeFileRecord {
  int16_t volume;
  int32_t parentFolder;
  uint8_t name[256];
};
#pragma pack(pop)
static_assert(sizeof(QuickTimeFileRecord) == 262, "QuickTime's file record is 262 bytes");

// QuickTime's result codes for a record filled as far as the file system allowed.
constexpr int16_t kQuickTimeNoSuchVolume = -35;
constexpr int16_t kQuickTimeFileNotFound = -43;
constexpr int16_t kQuickTimeFolderNotFound = -120;
// Answered in QuickTime's place when it is not loaded: the operation is not available.
constexpr int16_t kQuickTimeUnavailable = -4;
// Answered for a name that QuickTime cannot take (longer than 255 characters).
constexpr int16_t kQuickTimeBadName = -37;

// The file-specification entry: volume reference, folder id and a counted path, into the record.
typedef int16_t (*FSMakeFSSpecEntry)(int16_t volume, int32_t folder, const uint8_t* name,
                                     QuickTimeFileRecord* record);

// Loads QuickTime's library ("QuickTime.qts") once; true when it is loaded. The movie module
// calls it when the settings block asks for QuickTime; nothing else loads it.
bool LoadQuickTimeLibrary();
// An entry of the loaded library by name; null when QuickTime is not loaded or lacks it.
void* QuickTimeEntry(const char* name);
