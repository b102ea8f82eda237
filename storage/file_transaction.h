// Changes to a file made all or nothing: a rollback journal beside the file keeps the old bytes of
// every range a change overwrites and the file's old length until the file is whole again. Every
// change to a resource file or database goes through `FileTransaction`, and
// `RecoverInterruptedChange` plays its journal back before the file is opened again.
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
  // before the first write; makes the writes and sets the length; flushes the file and removes
  // the journal. A failure puts the old bytes and length back (a journal that cannot be applied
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
  bool Restore(const std::vector<uint8_t>& journal);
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

// Run before a file is opened: a journal that a change left complete beside it is applied (the
// file gets its old bytes and length back) and removed; an incomplete one, written before the file
// was touched, is removed. A journal that another running change holds is left alone. Answers false
// when a complete journal cannot be applied (the file cannot be written); the file stays as it is.
bool RecoverInterruptedChange(const char* path);

// Tests only: called before every write the layer makes, to a file (once it is positioned) or to
// its journal, and before it sets a file's length (bytes null, count 0) and removes a journal (the
// journal's stream).
typedef void (*FileWriteHook)(ObjFile& file, const void* bytes, uint32_t count);
void SetFileWriteHook(FileWriteHook hook);
