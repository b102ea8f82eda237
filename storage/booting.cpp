// Booting the application: loading its program units, then the main loop.
#include "storage/booting.h"

#include "kernel/exceptions.h"
#include "kernel/trace.h"

// Nothing is loaded or run yet: the program units and the main loop come with the resource manager
// and the windowing modules, so start-up ends here in order.
void BootAndRun() {
  Trace("boot: nothing to load");
  throw KEr_Quit();
}
