// Booting the application: its program units loaded behind the splash, the frame let settle, the
// documents of the command line opened, then the main loop.
#pragma once

#include <windows.h>

// Returns only by an exception; KEr_Quit ends the program in order.
[[noreturn]] void BootAndRun();

// The steps of BootAndRun, for tests. Loading: the symbol-number table from 'SYMB' 0, the splash
// when 'PICT' 501 exists, 'Load' 0, 1, ... evaluated in order until one is missing or comes from a
// resource file opened meanwhile, then the table and the splash gone and Loaded-File nil. A unit
// that cannot be read shows alert 5700 and quits.
void LoadApplicationUnits();
// Dispatches the DDE and system messages for about half a second, so that the frame settles.
void SettleFrame();
// Passes of dispatching every message and running the due process, the first also opening the
// documents of the command line; a throw to quit, or KEr_Quit, ends it.
[[noreturn]] void RunMainLoop(const char* commandLine);

// Shows the splash's next picture.
void AdvanceSplash();
// The splash window, null when none is shown.
HWND SplashWindow();
