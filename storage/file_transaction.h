// Changes to a file made all or nothing: a rollback journal beside the file keeps the old bytes of
// every range a change overwrites and the file's old length until the file is whole again. Every
// change to a resource file or database goes through `FileTransaction`, and a journal that a
// stopped program left is played back when the file is opened next (`OpenHeldFile`).
//
// Rules, so that a journal is played back only when the program that wrote it is gone, never over
// a change that ended, whichever programs open the file at whatever moment:
// - A change is made only through a writable hold of its file (`FileSharing::kRead`: no other
//   writer, and no other holder, shares it). The journal is written, the file written and flushed,
//   and the journal emptied and removed, all before Commit returns, so while the hold lasts.
// - A journal is read, played back or removed only under a hold of the file: whoever holds it,
//   writing or reading, knows that no writer holds it, so a journal there is a stopped program's
//   or an empty one. An empty or cut-short journal is removed; a complete one is played back, under
//   a writable hold (a reader lets its own hold go for that, and opens again afterwards). A glance
//   at the file, which holds nothing, takes a writable hold for the moment to do so, and leaves the
//   journal of a file that another opening holds to its holder.
// - A journal whose removal another opening refuses was emptied first: it undoes nothing.
// - An opening that meets another's hold is refused by the system with a sharing violation, which
//   callers report as the file being busy (`IsHeldFile`, storage/file_spec.h), never as a file
//   that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/stream.h"
#include "storage/obj_file.h"

// Collects the writes of one change to a file stream, then makes them at once. Positions are the
// stream's (relative to its origin); the journal keeps them as file offsets.
class FileTransaction {
 public:
  explicit FileTransaction(ObjFile& file) : file_(file) {}
  FileTransaction(const FileTransaction&) = delete;
  FileTransaction& operator=(const FileTransaction&) = delete;

  // Queues bytes to be written at a position; they are copied.
  void Write(uint32_t position, const void* bytes, uint32_t count);
  void Write(uint32_t position, std::vector<uint8_t>&& bytes);
  // Queues count bytes that a source stream gives from its position when the change is made,
  // moved through the buffer chunk by chunk, so that they need not all be in memory. A source that
  // gives fewer fails the change, and SourceFailed tells it.
  void WriteFrom(uint32_t position, CppObject& source, uint32_t count, CopyBuffer& buffer);
  bool SourceFailed() const { return sourceFailed_; }
  // The stream length the change ends with; without it the file only grows as the writes need.
  void SetLength(uint32_t length);
  bool HasWrites() const { return !writes_.empty() || hasLength_; }

  // Journals the old bytes of every queued range inside the file and the old length, flushed,
  // before the first write; makes the writes and sets the length; flushes the file, then empties
  // and removes the journal. A failure puts the old bytes and length back (a journal that cannot be applied
  // stays for the next open) and answers false, and Failure tells the system's reason. A stream
  // opened read-only fails at once (ERROR_ACCESS_DENIED).
  bool Commit();
  // The system's error code for the step that failed the last Commit: ERROR_DISK_FULL,
  // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_WRITE_PROTECT, ...
  DWORD Failure() const { return failure_; }

 private:
  struct Piece {
    uint32_t position;
    std::vector<uint8_t> bytes;
    CppObject* source = nullptr;  // with a source the piece is its next `count` bytes
    uint32_t count = 0;
    uint32_t Length() const { return source ? count : static_cast<uint32_t>(bytes.size()); }
  };
  bool Apply();
  bool CopyFromSource(const Piece& piece);
  // Keeps the reason and answers false.
  bool Fail(DWORD reason);

  ObjFile& file_;
  std::vector<Piece> writes_;
  CopyBuffer* buffer_ = nullptr;
  uint32_t length_ = 0;
  bool hasLength_ = false;
  bool sourceFailed_ = false;
  DWORD failure_ = ERROR_SUCCESS;
};

// The journal's path beside a file: the file's path and ".journal", in the extended form when that
// is longer than the ANSI file calls take; empty when it would be longer than a path may be.
std::string JournalPath(const char* path);

// Opens a resource file or database to be held, for writing or for reading (`FileSharing::kRead`),
// and settles a journal beside it: a complete one is applied (the file gets its old bytes and
// length back) and removed, an incomplete one removed; the stream is left at its start. Answers
// false with the file closed and the system's reason as the last error when it cannot be opened so
// (a sharing violation while another program holds it), or when a complete journal cannot be
// applied (the file cannot be written).
bool OpenHeldFile(ObjFile& file, FileSpec& spec, bool writable, ObjFileKind kind);

// Run before a glance at a file (a stream that holds nothing): a journal beside it is settled as
// OpenHeldFile does, under a writable hold taken for the moment. A file another opening holds is
// left to its holder. Answers false, with the system's reason, when a complete journal is there and
// cannot be applied; the file stays as it is.
bool RecoverInterruptedChange(const char* path);

// Tests only: called before every write the layer makes, to a file (once it is positioned) or to
// its journal, and before it sets a file's length (bytes null, count 0) and removes a journal (the
// journal's stream).
typedef void (*FileWriteHook)(ObjFile& file, const void* bytes, uint32_t count);
void SetFileWriteHook(FileWriteHook hook);
