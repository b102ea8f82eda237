// Booting the application: loading its program units, then the main loop.
#pragma once

// Returns only by an exception; KEr_Quit ends the program in order.
void BootAndRun();
