// Key equivalents: key presses offered to the application's system-key-down before they become
// characters.
#pragma once

#include <windows.h>

#include <cstdint>

// The Mac key code of a virtual key (the low byte of wParam), 0 for keys that are no key
// equivalent.
uint16_t VirtualKeyToMacKey(uint8_t virtualKey);
// The key code of a WM_KEYDOWN or WM_SYSKEYDOWN: the numeric pad's Enter gives 3, its End 4;
// 0 for any other message.
uint16_t KeyEquivalentCode(const MSG& message);
// Ctrl or Alt down, or a key that is no letter or digit, offers the key to system-key-down; true
// when its answer takes the key, which then makes no character.
bool HandleKeyEquivalent(const MSG& message);
