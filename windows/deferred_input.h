// Input that reaches a window procedure while language handlers are blocked (an alert is up) is
// kept and posted again, in the order it came, once they run again: a press, a move, a character
// or a recheck asked for just before an alert reaches its handlers after it.
#pragma once

#include <windows.h>

// True when the message is kept for later; the procedure then answers 0 and handles nothing of it.
bool DeferInputWhileBlocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts again what was kept, in order; runs no language code.
void PostKeptInput() noexcept;
// Forgets what was kept (the Window module's init and exit).
void DropKeptInput();
