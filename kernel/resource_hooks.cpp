// The resource hooks and their answers while none is installed.
#include "kernel/resource_hooks.h"

namespace {
ResourceFetcher fetcher = nullptr;
IndStringReader indStringReader = nullptr;
}  // namespace

Handle FetchResource(OSType type, int16_t id) { return fetcher ? fetcher(type, id) : 0; }

void ReadIndString(uint8_t* buffer, int16_t id, int16_t index) {
  buffer[0] = 0;
  if (indStringReader) indStringReader(buffer, id, index);
}

void SetResourceHooks(ResourceFetcher f, IndStringReader reader) {
  fetcher = f;
  indStringReader = reader;
}
