// The state of the keyboard's keys, read from Windows.
#pragma once

// Whether the key of the virtual-key code is held down now.
bool IsKeyHeld(int virtualKey);
