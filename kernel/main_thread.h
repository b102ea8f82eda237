// The one thread that runs language code: the thread that laid out the kernel memory.
#pragma once

void SetMainThread();
bool IsMainThread();
// Ends the process at once when called from any other thread: language code run there would
// corrupt the heap under the main thread's feet.
void CheckMainThread();
