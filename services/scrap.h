// The Mac-style scrap on the Win32 clipboard: 'TEXT' as CF_TEXT, 'PICT' as a packed DIB (CF_DIB),
// every other type as an entry of one private block. The clipboard is opened for the frame window.
#pragma once

#include <cstdint>

#include "kernel/heap.h"
#include "storage/os_type.h"

constexpr OSType kScrapText = MakeOSType("TEXT");
constexpr OSType kScrapPicture = MakeOSType("PICT");
// The name the private format is registered under.
constexpr char kPrivateScrapFormatName[] = "CF_KAVREL_LISP2";

// Empties the clipboard; nothing happens when it cannot be opened.
void ZeroScrap();
// Whether data of the type are on the clipboard (for a private type: an entry of it).
bool ScrapTypeAvailable(OSType type);
// The data of the type as a new handle the caller owns: 'TEXT' up to its NUL, CR LF pairs kept;
// 'PICT' the whole packed DIB when one is on the clipboard; else the first private entry of the
// type. 0 when there is none; kernel error 9 when memory runs out.
Handle GetScrap(OSType type);
// Adds the data to the clipboard without emptying it: 'TEXT' with an LF after every CR and a NUL,
// 'PICT' as a packed DIB (picture data drawn at their own depth), any other type as one more entry
// of the private block. Puts nothing when the data cannot be converted or memory runs out.
void PutScrap(OSType type, uint32_t size, const uint8_t* bytes);
