// The window module's frame window and front-window activation flag, shared with the alerts.
#pragma once

#include <windows.h>

#include <cstdint>

// The application's frame window; null until the window module creates it.
extern HWND FrameWindow;
// Read by the common window procedure before it re-activates the front window; 1 at start-up,
// cleared while an alert dialog is up.
extern uint8_t FrontActivationEnabled;
