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
// - A journal is read, played back or removed under a hold of the file: whoever holds it, writing
//   or reading, knows that no writer holds it, so a journal there is a stopped program's or an
//   empty one. An empty or cut-short journal is removed; a complete one is played back, under a
//   writable hold (a reader lets its own hold go for that, and opens again afterwards). A glance
//   at the file, which holds nothing, takes a writable hold for the moment to do so, and leaves the
//   journal of a file that another opening holds to its holder.
// - A journal whose removal another opening refuses was emptied first: it undoes nothing.
// - An opening that meets another's hold is refused by the system with a sharing violation, which
//   callers report as the file being busy (`IsHeldFile`, storage/file_spec.h), never as a file
//   that is not there.
// Three places touch a journal without a hold:
// - The journal of a file that is gone is discarded (Discard): by DiscardJournalOfGoneFile once
//   file-remove has removed the file, or a file has come to its name (FileSpec::CreateFile,
//   file-rename: storage/file_primitives.cpp), and by RecoverInterruptedChange before a glance at a
//   name that holds no file. A held file can be neither removed nor renamed onto, so no opening
//   holds it, and the journal would otherwise be played back over the next file of that name. A
//   program that made the file anew and began a change of it between the look and the discard
//   would find its journal emptied: a window of a few system calls, which no test reaches.
// - RecoverInterruptedChange, when the writable hold is refused for another reason than another's
//   hold (access denied, a read-only volume), reads the journal only to choose its answer: false
//   for a complete one, whose file may be half changed and cannot be put back. It changes nothing.
// - file-rename (storage/file_primitives.cpp) only looks whether a journal is there, and renames no
//   file that has one.
//
// The states of a file and its journal; each step names the function that makes it.
//
//   Whole: no journal; the file as the last change left it.
//     -> Journaling  a change begins: the journal made anew   Commit (OpenMode::kReplace)
//   Journaling: a journal cut short (its checksum fails); the file untouched.
//     -> Changing    the journal written and flushed whole    Commit
//     -> Whole       a write of the journal failed: it goes   Commit (delete on close)
//     -> Whole       the program stopped: the next hold       RemoveSpent (Settle, OpenHeldFile)
//                    removes it
//   Changing: a complete journal; the file being written.
//     -> Ended       the file flushed, the journal emptied    Apply, Commit (SetFileLength 0)
//     -> Whole       a write failed, or the journal cannot    PutBack, Commit (delete on close)
//                    be emptied: the old bytes put back
//     -> Whole       the program stopped: the next writable   Settle (PutBack, Discard)
//                    hold plays it back
//     -> Changing    the old bytes cannot be put back: the    PutBack failing (Commit, Settle)
//                    journal stays for the next hold
//   Ended: an empty journal; the file changed.
//     -> Whole       removed as its stream closes             Commit (delete on close)
//     -> Whole       its removal refused, or the program      RemoveSpent (Settle, OpenHeldFile)
//                    stopped: the next hold removes it
//   Any of them, the program stopped, and the file then removed, or another made at its name:
//     -> Whole       the journal discarded                    DiscardJournalOfGoneFile (Discard)
//
// A reader that meets a complete journal closes the file, settles it under a writable hold of its
// own (Settle) and opens again, at most kSettleRounds times (OpenHeldFile); a glance settles under
// a writable hold taken for the moment (RecoverInterruptedChange).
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

// Run where a file has left its name (a removal) or a file has come to a name that held none (a
// creation, a rename into place): a journal beside the name is a stopped program's whose file is
// gone, and is discarded, so that it is never played back over another file of that name. False,
// with the system's reason, when it stays.
bool DiscardJournalOfGoneFile(const char* path);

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
