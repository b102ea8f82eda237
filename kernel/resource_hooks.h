// Resources read from below the resource manager (graphics' colour tables and patterns, format's
// strings), through functions that the resource module installs at its init.
#pragma once

#include <cstdint>

#include "kernel/four_char_code.h"
#include "kernel/heap.h"

// Answers the handle of a resource (which its owner keeps), or 0 when there is none.
typedef Handle (*ResourceFetcher)(OSType type, int16_t id);
// Copies the index-th string (from 1) of 'STR#' id as a counted string into a 256-byte buffer;
// the empty string when there is none.
typedef void (*IndStringReader)(uint8_t* buffer, int16_t id, int16_t index);

// Until the resource module installs its functions there is no resource and no string.
Handle FetchResource(OSType type, int16_t id);
void ReadIndString(uint8_t* buffer, int16_t id, int16_t index);
void SetResourceHooks(ResourceFetcher fetcher, IndStringReader reader);
