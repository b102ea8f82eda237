// Input that reaches a window procedure while language handlers are blocked (an alert is up) is
// kept and posted again, in the order it came, once they run again: a press, a move, a character
// or a recheck asked for just before an alert reaches its handlers after it.
#pragma once

#include <windows.h>

// True when the message is kept for later; the procedure then answers 0 and handles nothing of it.
bool DeferInputWhileBlocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The Window module's init starts the keeping, its exit drops what is kept.
void StartDeferredInput();
void StopDeferredInput();
