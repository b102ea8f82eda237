// Temporary files "kavrel<n>.tmp" in the system's temporary folder: the folder, the files this
// process holds, and the removal of leftovers at start-up. A file is created with create-new
// semantics and held open (sharing reading, writing and deletion) by the process that made it until
// it removes it or ends, so the start-up purge of another runtime removes only files nothing holds.
#pragma once

#include <string>

// The temporary folder, ending in '\'; false when the system gives none or it is 200 characters
// or longer.
bool GetTempFolder(std::string* folder);
// A file named kavrel*.tmp directly in the temporary folder.
bool IsTempFileName(const char* path);

// Keeps a handle on a temporary file this process made (sharing reading, writing and deletion),
// so that another runtime's start-up, which removes only files nobody has open, leaves it. The
// hold ends when the file is removed or the process ends. False when the file cannot be opened.
bool HoldTempFile(const char* path);
// Ends the hold on the file; false when it was not held.
bool ReleaseTempFile(const char* path);

// Removes every kavrel*.tmp file of the temporary folder that nothing has open.
void PurgeTempFiles();
