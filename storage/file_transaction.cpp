// Changes to a file made all or nothing through a rollback journal beside it.
//
// Journal layout, little-endian: "KVJ1", the file's old length (8 bytes), the number of ranges
// (4), then each range's file offset (8), length (4) and old bytes, and last a CRC-32 of all that
// comes before it. A journal whose CRC does not match was cut short before the file was touched.
#include "storage/file_transaction.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "storage/extended_path.h"

namespace {

constexpr char kJournalMagic[4] = {'K', 'V', 'J', '1'};
constexpr char kJournalSuffix[] = ".journal";
constexpr size_t kJournalHead = 4 + 8 + 4;
constexpr size_t kRangeHead = 8 + 4;
constexpr size_t kChecksumSize = 4;

FileWriteHook writeHook;

void BeforeWrite(ObjFile& file, const void* bytes, uint32_t count) {
  if (writeHook) writeHook(file, bytes, count);
}

void Append(std::vector<uint8_t>& out, uint64_t n, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

uint64_t Take(const uint8_t* p, int bytes) {
  uint64_t n = 0;
  for (int i = 0; i < bytes; i++) n |= static_cast<uint64_t>(p[i]) << (8 * i);
  return n;
}

uint32_t Checksum(const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

uint64_t FileSize(HANDLE handle) {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

struct Range {
  uint64_t offset;
  uint32_t length;
  const uint8_t* old;
};

// The ranges and old length of a journal; false when it is incomplete or not a journal.
bool ParseJournal(const std::vector<uint8_t>& journal, uint64_t* oldLength, std::vector<Range>* ranges) {
  if (journal.size() < kJournalHead + kChecksumSize || memcmp(journal.data(), kJournalMagic, 4) != 0) return false;
  size_t body = journal.size() - kChecksumSize;
  if (Take(&journal[body], 4) != Checksum(journal.data(), body)) return false;
  *oldLength = Take(&journal[4], 8);
  uint64_t count = Take(&journal[12], 4);
  size_t at = kJournalHead;
  for (uint64_t i = 0; i < count; i++) {
    if (body - at < kRangeHead) return false;
    Range r{Take(&journal[at], 8), static_cast<uint32_t>(Take(&journal[at + 8], 4)), nullptr};
    at += kRangeHead;
    if (body - at < r.length) return false;
    r.old = &journal[at];
    at += r.length;
    ranges->push_back(r);
  }
  return at == body;
}

// Writes the old bytes back at their file offsets and ends the file at its old length, through a
// stream of the whole file whatever the stream's origin.
bool PutBack(ObjFile& file, const std::vector<uint8_t>& journal) {
  uint64_t oldLength = 0;
  std::vector<Range> ranges;
  if (!ParseJournal(journal, &oldLength, &ranges) || oldLength > UINT32_MAX) return false;
  uint32_t origin = file.Origin();
  file.SetOrigin(0);
  bool putBack = true;
  for (const Range& r : ranges) {
    uint32_t at = static_cast<uint32_t>(r.offset);
    putBack = putBack && file.Seek(at) == at && file.WriteData(r.old, r.length) == r.length;
  }
  putBack = putBack && file.SetFileLength(static_cast<uint32_t>(oldLength), RaiseMode::kQuiet) &&
            FlushFileBuffers(file.Handle());
  file.SetOrigin(origin);
  return putBack;
}

bool ReadWhole(ObjFile& file, std::vector<uint8_t>* bytes) {
  uint32_t length = file.GetLength();
  bytes->resize(length);
  return file.Seek(0) == 0 && file.ReadData(bytes->data(), length) == length;
}

constexpr int kSettleRounds = 3;  // a reader settles a journal and opens again; another needs a new crash

// Opens the file to be held (FileSharing::kRead): a writable hold shares the file with no other
// writer or holder, a reading one with other readers only.
bool OpenHeld(ObjFile& file, const FileSpec& spec, bool writable, ObjFileKind kind) {
  file.FromFileSpec(spec, writable ? OpenMode::kReadWriteExisting : OpenMode::kRead, RaiseMode::kQuiet, kind,
                    FileSharing::kRead);
  return file.IsOpen();
}

// What lies beside a file: no journal; one cut short before the file was touched, or emptied once
// its change ended; one complete, whose file may be half changed; or one that cannot be read (the
// system's reason is the last error).
enum class JournalState { kNone, kIncomplete, kComplete, kUnreadable };

JournalState ReadJournal(const std::string& journalPath, std::vector<uint8_t>* journal) {
  if (journalPath.empty()) return JournalState::kNone;
  ObjFile journalFile;
  journalFile.FromFileSpec(FileSpec::FromOSPath(journalPath.c_str()), OpenMode::kRead, RaiseMode::kQuiet,
                           ObjFileKind::kPlain);
  if (!journalFile.IsOpen()) {
    DWORD reason = GetLastError();
    bool none = reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND;
    return none ? JournalState::kNone : JournalState::kUnreadable;
  }
  if (!ReadWhole(journalFile, journal)) return JournalState::kUnreadable;
  uint64_t oldLength = 0;
  std::vector<Range> ranges;
  return ParseJournal(*journal, &oldLength, &ranges) ? JournalState::kComplete : JournalState::kIncomplete;
}

// Removes a journal, or empties it when another opening of it refuses the removal: either way
// nothing is left to play back. False, with the system's reason, when neither can be done.
bool Discard(const std::string& journalPath) {
  FileSpec spec = FileSpec::FromOSPath(journalPath.c_str());
  if (spec.RemoveFile(RaiseMode::kQuiet) == 0) return true;
  DWORD reason = GetLastError();
  if (reason == ERROR_FILE_NOT_FOUND) return true;
  ObjFile journalFile;
  journalFile.FromFileSpec(spec, OpenMode::kReadWriteExisting, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (journalFile.IsOpen() && journalFile.SetFileLength(0, RaiseMode::kQuiet)) return true;
  SetLastError(reason);
  return false;
}

// Removes a journal that undoes nothing (cut short, or emptied); one that another opening of it
// keeps from being removed stays, as harmless.
bool RemoveSpent(const std::string& journalPath) {
  FileSpec::FromOSPath(journalPath.c_str()).RemoveFile(RaiseMode::kQuiet);
  return true;
}

// Under a writable hold of the file, which no other writer shares, so that whatever change left
// the journal has ended: a complete journal is played back through the file and then discarded,
// an incomplete one removed. False, with the system's reason, when the journal cannot be read,
// applied or discarded.
bool Settle(ObjFile& file, const std::string& journalPath) {
  std::vector<uint8_t> journal;
  switch (ReadJournal(journalPath, &journal)) {
    case JournalState::kNone: return true;
    case JournalState::kUnreadable: return false;
    case JournalState::kIncomplete: return RemoveSpent(journalPath);
    case JournalState::kComplete: break;
  }
  return PutBack(file, journal) && Discard(journalPath);
}

// Closes the file and answers false with the reason as the last error.
bool Refuse(ObjFile& file, DWORD reason) {
  file.Close();
  SetLastError(reason);
  return false;
}

}  // namespace

// A path in the extended form names the same file as the path it was made from: a journal left by
// a change is found whichever way it was named.
std::string JournalPath(const char* path) {
  std::string journal = std::string(path) + kJournalSuffix;
  if (journal.size() > kMaxAnsiPath && !IsExtendedPath(path)) {
    std::string extended = ExtendedPath(path);
    journal = extended.empty() ? std::string() : extended + kJournalSuffix;
  }
  return journal.size() > Pathname::kMaxOSPath ? std::string() : journal;
}

void SetFileWriteHook(FileWriteHook hook) { writeHook = hook; }

void FileTransaction::Write(uint32_t position, const void* bytes, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  writes_.push_back(Piece{position, std::vector<uint8_t>(p, p + count)});
}

void FileTransaction::Write(uint32_t position, std::vector<uint8_t>&& bytes) {
  writes_.push_back(Piece{position, std::move(bytes)});
}

void FileTransaction::WriteFrom(uint32_t position, CppObject& source, uint32_t count, CopyBuffer& buffer) {
  Piece piece{position, {}};
  piece.source = &source;
  piece.count = count;
  writes_.push_back(std::move(piece));
  buffer_ = &buffer;
}

void FileTransaction::SetLength(uint32_t length) {
  length_ = length;
  hasLength_ = true;
}

bool FileTransaction::Fail(DWORD reason) {
  failure_ = reason;
  return false;
}

bool FileTransaction::Commit() {
  failure_ = ERROR_SUCCESS;
  if (!HasWrites()) return true;
  if (!file_.IsOpen() || !file_.IsWritable()) return Fail(ERROR_ACCESS_DENIED);
  std::string journalPath = JournalPath(file_.Spec().GetOSPath());
  if (journalPath.empty()) return Fail(ERROR_FILENAME_EXCED_RANGE);

  const uint64_t origin = file_.Origin();
  const uint64_t oldLength = FileSize(file_.Handle());
  std::vector<uint8_t> journal(kJournalMagic, kJournalMagic + 4);
  Append(journal, oldLength, 8);
  Append(journal, 0, 4);
  // Every range a write overwrites, and the end a shorter length cuts off.
  std::vector<std::pair<uint32_t, uint64_t>> overwritten;
  for (const Piece& piece : writes_) overwritten.emplace_back(piece.position, piece.Length());
  if (hasLength_) overwritten.emplace_back(length_, oldLength);
  uint32_t ranges = 0;
  for (const auto& range : overwritten) {
    uint64_t offset = origin + range.first;
    if (offset >= oldLength || range.second == 0) continue;
    uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(range.second, oldLength - offset));
    Append(journal, offset, 8);
    Append(journal, length, 4);
    size_t at = journal.size();
    journal.resize(at + length);
    if (file_.Seek(range.first) != range.first || file_.ReadData(&journal[at], length) != length)
      return Fail(GetLastError());
    ranges++;
  }
  for (int i = 0; i < 4; i++) journal[12 + i] = static_cast<uint8_t>(ranges >> (8 * i));
  Append(journal, Checksum(journal.data(), journal.size()), 4);

  FileSpec journalSpec = FileSpec::FromOSPath(journalPath.c_str());
  ObjFile journalFile;
  journalFile.FromFileSpec(journalSpec, OpenMode::kReplace, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!journalFile.IsOpen()) return Fail(GetLastError());
  BeforeWrite(journalFile, journal.data(), static_cast<uint32_t>(journal.size()));
  if (journalFile.WriteData(journal.data(), static_cast<uint32_t>(journal.size())) != journal.size() ||
      !FlushFileBuffers(journalFile.Handle())) {
    DWORD reason = GetLastError();
    journalFile.SetDeleteOnClose(true);
    return Fail(reason);
  }
  if (!Apply()) {
    if (PutBack(file_, journal)) journalFile.SetDeleteOnClose(true);
    return false;
  }
  // The change has ended: the journal is emptied through its own handle before it is removed, so
  // that whatever refuses the removal, nothing is left to undo it once this program lets the file
  // go. A journal that cannot be emptied undoes the change now instead.
  BeforeWrite(journalFile, nullptr, 0);
  if (!journalFile.SetFileLength(0, RaiseMode::kQuiet)) {
    DWORD reason = GetLastError();
    if (PutBack(file_, journal)) journalFile.SetDeleteOnClose(true);
    return Fail(reason);
  }
  journalFile.SetDeleteOnClose(true);
  return true;
}

bool FileTransaction::Apply() {
  for (const Piece& piece : writes_) {
    uint32_t count = piece.Length();
    if (file_.Seek(piece.position) != piece.position) return Fail(GetLastError());
    if (piece.source) {
      if (!CopyFromSource(piece)) return false;
      continue;
    }
    BeforeWrite(file_, piece.bytes.data(), count);
    if (file_.WriteData(piece.bytes.data(), count) != count) return Fail(GetLastError());
  }
  if (hasLength_) {
    BeforeWrite(file_, nullptr, 0);
    if (!file_.SetFileLength(length_, RaiseMode::kQuiet)) return Fail(GetLastError());
  }
  return FlushFileBuffers(file_.Handle()) != 0 || Fail(GetLastError());
}

// A source that gives fewer bytes than it should fails the change as a read does.
bool FileTransaction::CopyFromSource(const Piece& piece) {
  for (uint32_t left = piece.count; left > 0;) {
    uint32_t chunk = left < buffer_->Size() ? left : buffer_->Size();
    if (piece.source->ReadBlock(buffer_->Bytes(), chunk) != chunk) {
      sourceFailed_ = true;
      return Fail(ERROR_READ_FAULT);
    }
    BeforeWrite(file_, buffer_->Bytes(), chunk);
    if (file_.WriteData(buffer_->Bytes(), chunk) != chunk) return Fail(GetLastError());
    left -= chunk;
  }
  return true;
}

bool OpenHeldFile(ObjFile& file, FileSpec& spec, bool writable, ObjFileKind kind) {
  std::string journalPath = JournalPath(spec.GetOSPath());
  for (int round = 0; round < kSettleRounds; round++) {
    if (!OpenHeld(file, spec, writable, kind)) return false;
    if (writable) return (Settle(file, journalPath) && file.Seek(0) == 0) || Refuse(file, GetLastError());
    std::vector<uint8_t> journal;
    switch (ReadJournal(journalPath, &journal)) {
      case JournalState::kNone: return true;
      case JournalState::kUnreadable: return Refuse(file, GetLastError());
      case JournalState::kIncomplete: return RemoveSpent(journalPath);
      case JournalState::kComplete: break;
    }
    // A reader cannot put the old bytes back: it lets the file go, settles it under a writable
    // hold of its own, and opens it again.
    file.Close();
    ObjFile settler;
    if (!OpenHeld(settler, spec, true, kind) || !Settle(settler, journalPath)) return Refuse(file, GetLastError());
  }
  return Refuse(file, ERROR_SHARING_VIOLATION);
}

bool DiscardJournalOfGoneFile(const char* path) {
  std::string journalPath = JournalPath(path);
  if (journalPath.empty() || !FileSpec::FromOSPath(journalPath.c_str()).FileExists()) return true;
  return Discard(journalPath);
}

bool RecoverInterruptedChange(const char* path) {
  std::string journalPath = JournalPath(path);
  if (journalPath.empty() || !FileSpec::FromOSPath(journalPath.c_str()).FileExists()) return true;
  FileSpec spec = FileSpec::FromOSPath(path);
  if (!spec.FileExists()) return Discard(journalPath);  // a held file cannot be removed: no holder
  ObjFile file;
  if (OpenHeld(file, spec, true, ObjFileKind::kPlain)) return Settle(file, journalPath);
  DWORD reason = GetLastError();
  if (IsHeldFile(reason)) return true;
  std::vector<uint8_t> journal;
  JournalState state = ReadJournal(journalPath, &journal);
  SetLastError(reason);
  return state != JournalState::kComplete;
}
