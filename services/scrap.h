// The Mac-style scrap on the Win32 clipboard: 'TEXT' as CF_TEXT, 'PICT' as a packed DIB (CF_DIB),
// every other type as an entry of one private block. The clipboard is opened for the frame window.
//
// - The module `Scrap` (services/scrap.h) opens the clipboard for `FrameWindow`; opening, emptying,
//   setting and getting go through `CallWin32` (emptying tells the previous owner, perhaps the
//   frame). Blocks of the private format come from any process: services/scrap_block.h checks the
//   count and every size against the block's GlobalSize before reading, and a malformed block holds
//   no entries.
// - Under Wine another process's clipboard data are readable only while its owner window lives, and
//   Wine puts a NUL in place of the last byte of a CF_TEXT block that has none. The clipboard tests
//   drive tests/helpers/clip_peer.cpp (one command a line on its input, one answer line each), keep
//   it until they have read, handle sent messages while they wait for it, and share the resource
//   lock `clipboard`.
#pragma once

#include <cstdint>

#include "kernel/four_char_code.h"
#include "kernel/heap.h"

constexpr OSType kScrapText = FourCharCode("TEXT");
constexpr OSType kScrapPicture = FourCharCode("PICT");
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
