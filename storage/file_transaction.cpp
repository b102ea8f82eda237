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

// Writes the old bytes back at their file offsets (the stream's origin is 0) and ends the file at
// its old length.
bool PutBack(ObjFile& file, const std::vector<uint8_t>& journal) {
  uint64_t oldLength = 0;
  std::vector<Range> ranges;
  if (!ParseJournal(journal, &oldLength, &ranges) || oldLength > UINT32_MAX) return false;
  for (const Range& r : ranges) {
    uint32_t at = static_cast<uint32_t>(r.offset);
    if (file.Seek(at) != at || file.WriteData(r.old, r.length) != r.length) return false;
  }
  return file.SetFileLength(static_cast<uint32_t>(oldLength), RaiseMode::kQuiet) && FlushFileBuffers(file.Handle());
}

bool ReadWhole(ObjFile& file, std::vector<uint8_t>* bytes) {
  uint32_t length = file.GetLength();
  bytes->resize(length);
  return file.Seek(0) == 0 && file.ReadData(bytes->data(), length) == length;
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
    // The old bytes go back through a stream of the whole file, whatever this stream's origin.
    if (Restore(journal)) journalFile.SetDeleteOnClose(true);
    return false;
  }
  BeforeWrite(journalFile, nullptr, 0);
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

bool FileTransaction::Restore(const std::vector<uint8_t>& journal) {
  uint32_t origin = file_.Origin();
  file_.SetOrigin(0);
  bool restored = PutBack(file_, journal);
  file_.SetOrigin(origin);
  return restored;
}

bool RecoverInterruptedChange(const char* path) {
  std::string journalPath = JournalPath(path);
  if (journalPath.empty()) return true;
  FileSpec journalSpec = FileSpec::FromOSPath(journalPath.c_str());
  if (!journalSpec.FileExists()) return true;
  if (!journalSpec.IsErasable()) return true;  // a change under way in another process holds it
  std::vector<uint8_t> journal;
  {
    ObjFile journalFile;
    journalFile.FromFileSpec(journalSpec, OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kPlain);
    if (!journalFile.IsOpen() || !ReadWhole(journalFile, &journal)) return false;
  }
  uint64_t oldLength = 0;
  std::vector<Range> ranges;
  FileSpec spec = FileSpec::FromOSPath(path);
  if (ParseJournal(journal, &oldLength, &ranges) && spec.FileExists()) {
    ObjFile file;
    file.FromFileSpec(spec, OpenMode::kReadWriteExisting, RaiseMode::kQuiet, ObjFileKind::kPlain);
    if (!file.IsOpen() || !PutBack(file, journal)) return false;
  }
  return journalSpec.RemoveFile(RaiseMode::kQuiet) == 0;
}
