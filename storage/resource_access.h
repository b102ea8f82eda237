// Resource access: finding and loading single resources of the open resource files, counting them,
// their ids, names and attributes, adding and removing them, and writing one resource's data.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/four_char_code.h"
#include "kernel/heap.h"
#include "kernel/stream.h"

// Names are a length byte then the characters (at most 255), except the zero-ended text of the
// named lookups. Every operation leaves its result code in ResError.

// Lookups answer the resource's handle with its data loaded (unless ResLoad is off), or 0.
Handle GetResource(OSType type, int16_t id);         // from the current file to the oldest
Handle Get1Resource(OSType type, int16_t id);        // the current file only
Handle GetNamedResource(OSType type, const char* name);
Handle Get1NamedResource(OSType type, const char* name);
Handle GetIndResource(OSType type, int16_t index);   // from 1, over every open file, newest first
Handle Get1IndResource(OSType type, int16_t index);
Handle GetString(int16_t id);                        // 'STR ' id

int32_t CountResources(OSType type);
int16_t Count1Resources(OSType type);
int16_t Count1Types();
OSType Get1IndType(int16_t index);                   // 0 when out of range
int16_t UniqueID(OSType type);
int16_t HomeResFile(Handle h);                       // -1 when no file owns it

void LoadResource(Handle h);
void ReleaseResource(Handle h);
void DetachResource(Handle h);
// Gives the id, type and name (a zero length when it has none); nothing when no resource owns h.
void GetResInfo(Handle h, int16_t* id, OSType* type, uint8_t* name);
// A null or empty name removes the name. A protected resource is left as it is.
void SetResInfo(Handle h, int16_t id, const uint8_t* name);
uint8_t GetResAttrs(Handle h);
void SetResAttrs(Handle h, uint8_t attributes);
void ChangedResource(Handle h);
void AddResource(Handle h, OSType type, int16_t id, const uint8_t* name);
void RmveResource(Handle h);
void WriteResource(Handle h);
int32_t SizeResource(Handle h);
void ReadPartialResource(Handle h, int32_t offset, void* buffer, int32_t count);
void WritePartialResource(Handle h, int32_t offset, const void* buffer, int32_t count);
void SetResourceSize(Handle h, int32_t size);
// Adds a resource to the current file whose data are count bytes read from a stream, not held in
// memory: after an update of the file, the data, the header and the map are written as one change.
// On failure the file and the map stay as they were; *sourceShort tells when the source gave fewer
// bytes. The data are not kept in memory: a lookup reads them. The buffer is needed for count > 0.
void AddResourceFrom(CppObject& source, uint32_t count, CopyBuffer* buffer, OSType type, int16_t id,
                     const uint8_t* name, bool* sourceShort);
void SetResLoad(bool load);
// The index-th string (from 1) of 'STR#' id into buffer (256 bytes), its length byte first; the
// empty string when there is none.
void GetIndString(uint8_t* buffer, int16_t id, int16_t index);
