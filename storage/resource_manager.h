// The resource manager (module Interfac/Resource): the open resource files with their reference
// numbers, the chain of their maps and the current file, the result code, opening (also the fork
// attached to an executable), closing, creating and updating, and the start-up that opens the
// application's own resources.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/four_char_code.h"
#include "kernel/heap.h"
#include "storage/file_spec.h"
#include "storage/file_transaction.h"
#include "storage/obj_file.h"
#include "storage/resource_map.h"

// Result codes left in ResError.
enum ResourceResult : int16_t {
  kResOk = 0,
  kResWriteFailed = -34,    // a write failed for want of room, or a slot past what a fork can hold
  kResReadFailed = -36,     // a read or seek failed; the map's header copy or type list is wrong;
                            // a write failed for another reason than the ones below
  kResOpenFailed = -37,     // not opened or created, not a fork, a damaged map, no refnum free; a
                            // change whose path is longer than the system takes
  kResFileNotThere = -43,   // a change whose file or folder is gone
  kResWriteProtected = -44, // a change on a read-only volume (a CD-ROM, a write-protected disk)
  kResFileBusy = -47,       // a change that another program's use or lock of the file refused
  kResFileExists = -48,     // CreateResFile of an existing file
  kResAccessDenied = -54,   // a change that the system refused with access denied
  kResReadOnly = -61,       // a change of a file opened for reading only
  kResNoMemory = -108,      // a map, a resource handle or a growing map could not be had
  kResPartialWrite = -189,  // WritePartialResource past the resource's data
  kResPartialRead = -190,   // ReadPartialResource past the resource's data
  kResNotFound = -192,      // no such resource, or a handle that no resource owns
  kResFileNotFound = -193,  // no open file has the refnum
  kResAddRefused = -194,    // AddResource without a current file or with a handle already owned
  kResRemoveRefused = -196, // RmveResource of a protected resource or of another file's
};

constexpr int kMaxResourceFiles = 256;  // refnums 1 to 256

// Opens a resource file, or the fork attached after the last section of an executable, and makes
// it current; -1 with ResError on failure. A file already open gives its refnum and changes
// nothing. A change that an earlier run left part-way is undone first. The file is held as a
// record database is (storage/database.h): others may read it while it is open, none may write it.
// A file that another opening holds does not open for writing (-47, as open-database refuses it),
// nor for reading while it is held for writing; the refused opening holds nothing, so that a later
// one writes once the holder has let go. A file that cannot be written for another reason (locked,
// a read-only volume) opens for reading when asked for writing, and a change of it then fails with
// that reason's code. A glance at a file (its type read or written, whether it is one) lets others
// open it meanwhile (FileSharing::kReadWrite), still opening only where every holder lets it.
int16_t OpenResFile(FileSpec& spec, bool readOnly, FileSharing sharing = FileSharing::kRead);
// Checks the fork at the stream's origin and takes its map: the refnum, or -1 with ResError. On
// success the manager owns the stream, which it deletes when the file is closed.
int16_t ReadResourceMap(ObjFile* file);
// Updates, then closes one file; the next older file becomes current when it was.
void CloseResFile(int16_t refnum);
// Writes the changed data, the map and the header of one file, all or nothing.
void UpdateResFile(int16_t refnum);
// Writes a new empty fork (286 bytes) with the file's name, type and creator; -48 when it exists.
// A fork that cannot be written whole (kernel error 46) leaves no file behind.
void CreateResFile(FileSpec& spec, OSType creator, OSType type);
// Writes the empty fork into a file just made empty (a temporary file made under a name of its own
// by FileSpec::CreateFile, which no other program can take meanwhile); -37 when it cannot be
// opened. The file is removed when the fork cannot be written whole.
void WriteNewResFile(FileSpec& spec, OSType creator, OSType type);
int16_t CurResFile();
void UseResFile(int16_t refnum);
int16_t ResError();
uint16_t GetResFileAttrs(int16_t refnum);
void SetResFileAttrs(int16_t refnum, uint16_t attributes);
// The open file whose path is this one (without regard to case), or -1.
int16_t FindResFileByPath(const char* path);
void CloseAllResFiles();
// The resource file a program falls back on: its path with the extension replaced by RI (appended
// when it has none).
std::string ResourceFilePath(const std::string& programPath);
// The pre-init hook: opens the executable's fork, else its RI file, else shows alert 5200 and ends
// the process with code -1; then takes 'PREF' 256, without which (missing, short, or its title
// without its zero) alert 5200 names the file and the settings and the process ends the same way,
// and 'SIZE' -1 (missing or short: the built-in budget stays).
void OpenApplicationResources();

// --- shared with the resource access operations ---

// One open file: its map (a handle in stored order), its stream and refnum, the file opened
// before it, and why the system would not open it for writing when it was asked to (a system
// error code; 0 when it was opened for reading as asked, or for writing).
struct ResourceFile {
  Handle map;
  ObjFile* file;
  int16_t refnum;
  ResourceFile* older;
  DWORD writeRefused = ERROR_SUCCESS;
};

// The newest open file; each links to the one opened before it.
ResourceFile* ResourceChain();
// The current file, or null when there is none.
ResourceFile* CurrentResourceFile();
ResourceFile* FindResourceFile(int16_t refnum);
void SetResError(int16_t code);
extern bool ResLoad;
// The type table must be built again (files opened or closed, resources added or removed).
extern bool TypesStale;

// Where a resource handle belongs: its file and reference.
struct ResourceOwner {
  ResourceFile* file;
  int32_t type;  // the type entry whose list holds the reference
  ResourceRef ref;
};
// Searches every open map, newest first, for the reference holding h; handle 0 has no owner.
bool FindResourceOwner(Handle h, ResourceOwner* owner);

// Loads a reference's data into its handle (a new empty one when it has none): nothing when ResLoad
// is off (unless forced) or the handle holds its data. ResError 0 or the failure's code.
int16_t LoadResourceData(ResourceFile& file, ResourceMap& map, ResourceRef r, bool force = false);
// The length stored before a reference's data, when it can be read and the data lies inside the
// data area.
bool ReadStoredLength(ResourceFile& file, const ResourceMap& map, ResourceRef r, uint32_t* length);

// How a change to one resource's slot is written: in place, or moved to the end of the data area
// (the map's header copy grows and the map is marked compact and changed).
enum class SlotPlace { kInPlace, kMoved };
// Gives the reference a slot of at least `length` bytes in the map being planned: its own when the
// stored length is at least that, else a new one at the end of the data area. False when the new
// slot's offset would pass 24 bits or the fork 2 GiB.
bool PlaceSlot(ResourceFile& file, ResourceMap& planned, ResourceRef r, uint32_t length, SlotPlace* place);
// Makes the change in the file: kResOk, or the result code of the system's reason it could not
// be made (kResWriteFailed for a full disk, kResWriteProtected, kResFileBusy, ...); for a file
// opened for reading, why the system would not open it for writing, or kResReadOnly.
int16_t CommitResourceChange(ResourceFile& file, FileTransaction& change);
// Queues the header fields and the stored image of the map at its place, and the fork's length.
// False, with nothing queued, for a map that would not pass the checks of an open: no file is
// given a map that it could not be opened with again.
bool QueueHeaderAndMap(FileTransaction& change, const ResourceMap& planned);
