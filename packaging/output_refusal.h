// The refusal of an output the packaging step could not write: the file's path and the system's
// reason in words, so that the author knows which file to free and how.
#pragma once

#include <cstdint>
#include <string>

// The message for the output at `path` that the system refused with `systemError` (a GetLastError
// code; 0 when the system gave none).
std::string OutputRefusal(const std::string& path, uint32_t systemError);
