// File streams: a native stream over one Win32 file handle, with an origin that every position and
// length is relative to; the list of open file streams; four-character codes as strings. Every file
// read or written as a stream goes through `ObjFile`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "kernel/cpp_object.h"
#include "kernel/four_char_code.h"
#include "kernel/value.h"
#include "storage/file_spec.h"

enum class OpenMode : int16_t {
  kRead = 1,               // an existing file, read only
  kReplace = 2,            // an existing file is deleted, a new one created; read and write
  kReadWrite = 3,          // created when missing; read and write
  kReadWriteExisting = 4,  // read and write; nothing created
};

// What a stream's file is to the runtime; resource files and record databases keep a Mac type
// and creator in their header.
enum class ObjFileKind : int16_t { kPlain = 0, kResourceFile = 1, kDatabase = 2 };

// What other openings of the file, in this program or another, may do while the stream has it open.
// A resource file or database that is held (opened to be used, not only asked its type) lets others
// only read: then no opening writes a file that another keeps a map of, and none reads a file that
// another writes. The system refuses the opening that would break that (`IsHeldFile`,
// storage/file_spec.h).
enum class FileSharing : uint8_t {
  kReadWrite,  // plain streams, and a glance at a typed file's header
  kRead,       // a held resource file or database: many readers, or one writer alone
};

// The native object of obj-file and the stream of every native reader and writer of files. From
// construction to destruction it is on the list of open file streams. Made on the native stack it
// closes its file on leaving the scope, also when an error passes.
//
// Reading ahead. The byte reads (ReadChar, PeekChar, and through them readline, readch and the
// reader) take the file a block at a time into a read-ahead buffer of the stream's own, so that a
// line costs what its bytes cost rather than a system call a byte; without memory for the block a
// byte read is kernel error 9. Every other operation sees the stream's logical position, the byte
// after the last one consumed:
// - GetStreamPos answers it, and EndOfStream is false while read-ahead bytes are unconsumed.
// - ReadBlock and ReadData take the unconsumed bytes first, then read the file itself.
// - Seek, SetStreamPos, SetFileLength, the writes, ReleaseHandle and every opening or closing drop
//   the read-ahead; a write goes at the logical position. A write through any stream of this
//   program drops what other streams of the same file read ahead, so they read what it wrote.
// - A read that meets the end of the file keeps nothing of it: bytes another program appends
//   later are read by the next read. Bytes it changes within a block already read ahead are read
//   again once the stream is positioned (set-stream-pos).
// Native code calls on Handle() only what neither reads, writes nor moves the file pointer (file
// times, sizes, flushing); it reads, writes and positions through the stream.
class ObjFile : public CppObject {
 public:
  // The last error after a failure: 0, kOpenFailed, or kShortWrite.
  static constexpr int32_t kOpenFailed = -1;  // cannot be opened, created or positioned
  static constexpr int32_t kShortWrite = 28;  // fewer bytes written than asked (no space left)

  ObjFile();
  // Unlinks the stream, closes the file and, when asked, deletes it (never raising).
  ~ObjFile() override;

  // Takes a copy of the spec, the kind and the sharing, then opens the file as Open does.
  void FromFileSpec(const FileSpec& spec, OpenMode mode, RaiseMode raise, ObjFileKind kind,
                    FileSharing sharing = FileSharing::kReadWrite);
  // Opens the file of the spec, closing a file the stream had open. Quiet, a failure leaves last
  // error -1, no handle, nothing it made, and the system's reason as the thread's last error;
  // raising, it is kernel error 38 with the pathname for a file another opening holds (a writable
  // mode on an open database or resource file, IsHeldFile) and 36 with -1 for any other failure,
  // except that removing the old file of mode 2 raises as FileSpec::RemoveFile does. Writable
  // modes on a CD-ROM drive fail (ERROR_WRITE_PROTECT) before anything is removed or created.
  // Mode 3 opens a file that another program made between its look and its creation.
  void Open(const FileSpec& spec, OpenMode mode, RaiseMode raise);

  // The language class's open: reads the slots mode (nil or input, output, input-output) and
  // pathname, then opens raising, as a plain file.
  void Open() override;
  void Mark() override;

  bool IsInputStream() const override { return true; }
  bool IsOutputStream() const override { return true; }
  bool IsObjFile() const override { return true; }

  // Stream operations; positions and lengths are relative to the origin. The raising ones end in
  // FileError(-1) when the system fails them.
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamPos() override;
  bool EndOfStream() override;
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  // Up to count bytes at the logical position; answers the count read and never raises.
  uint32_t ReadBlock(void* buffer, uint32_t count) override { return ReadData(buffer, count); }
  uint32_t GetStreamLength() override { return GetLength(); }
  void WriteChar(uint8_t byte) override;
  // Fewer bytes written than count: last error 28 and kernel error 46 with the pathname.
  void WriteBlock(const void* buffer, uint32_t count) override { WriteOrFail(buffer, count); }

  // Sets the file pointer to position + origin; answers it less the origin, or -1, never raising.
  // These leave the system's reason for a failure as the thread's last error.
  int64_t Seek(uint32_t position);
  // Up to count bytes at the logical position: the unconsumed read-ahead, then the file's own.
  uint32_t ReadData(void* buffer, uint32_t count);
  // Answers the count written; a write the system takes only in part is ERROR_DISK_FULL.
  uint32_t WriteData(const void* buffer, uint32_t count);
  void WriteOrFail(const void* buffer, uint32_t count);
  // The file size less the origin (0 when the origin lies beyond the end).
  uint32_t GetLength();
  // Ends the file at length; false on failure, or FileError(-1) when raising.
  bool SetFileLength(uint32_t length, RaiseMode raise);
  // Positions taken before are not adjusted.
  void SetOrigin(uint32_t origin) { origin_ = origin; }
  uint32_t Origin() const { return origin_; }
  void SetDeleteOnClose(bool remove) { deleteOnClose_ = remove; }

  // The spec's RaiseFileError: 0 returns, 2, 17, 24 and 28 raise as files do, any other code
  // kernel error 36 with the code.
  void FileError(int32_t code);

  // Closes the file; the stream may be opened again.
  void Close() { CloseHandle(); }
  // Lets the system handle go for a rename, answering the logical file position; the stream is
  // closed.
  int64_t ReleaseHandle();
  // Opens the file of the spec again (for writing when asked; the file must exist) at a file
  // position, shared as before; the spec becomes the stream's. False, with the stream closed, when
  // it cannot.
  bool Reopen(const FileSpec& spec, bool writable, int64_t position);

  bool IsOpen() const { return handle_ != nullptr; }
  bool IsWritable() const { return writable_; }
  HANDLE Handle() const { return handle_; }
  int32_t LastError() const { return lastError_; }
  ObjFileKind Kind() const { return kind_; }
  FileSpec& Spec() { return spec_; }
  ObjFile* Next() const { return next_; }

 private:
  void OpenHandle(bool writable);
  void CloseHandle();
  void Fail(RaiseMode raise);

  uint32_t Unconsumed() const { return readAheadLength_ - readAheadNext_; }
  // Reads the next block ahead at the file pointer; false, keeping nothing, when no byte came.
  // Without memory for the block, kernel error 9.
  bool FillReadAhead();
  // Forgets the read-ahead; with unconsumed bytes the file pointer goes back to the logical position.
  void DropReadAhead();
  // Forgets the read-ahead with the file pointer left where it is: the caller moves it next.
  void ForgetReadAhead() { readAheadLength_ = readAheadNext_ = 0; }
  // The read-ahead of the other open streams of this stream's file is dropped.
  void DropOtherReadAheads();
  bool IsSameFile(ObjFile& other);

  FileSpec spec_;
  HANDLE handle_ = nullptr;
  bool writable_ = false;
  bool deleteOnClose_ = false;
  int32_t lastError_ = 0;
  uint32_t origin_ = 0;
  ObjFileKind kind_ = ObjFileKind::kPlain;
  FileSharing sharing_ = FileSharing::kReadWrite;
  ObjFile* next_ = nullptr;

  // The read-ahead: readAheadLength_ bytes of the file from readAheadStart_ (a file offset, not
  // relative to the origin), of which those before readAheadNext_ are consumed. While it holds
  // bytes the file pointer stands after the last of them. Its block is made at the first fill.
  std::unique_ptr<uint8_t[]> readAhead_;
  int64_t readAheadStart_ = 0;
  uint32_t readAheadLength_ = 0;
  uint32_t readAheadNext_ = 0;
  // Which file the handle opens (volume and index), for telling other streams of it; asked once.
  std::optional<std::array<DWORD, 3>> identity_;
};

// The newest open file stream whose spec equals this one (Pathname::Equal), or null.
ObjFile* FindObjFileBySpec(FileSpec& spec);

// The symbols that name the mode a file or a database is opened in, interned at the KLS_File
// module's init.
struct OpenModeSymbols {
  Value input, output, inputOutput;
};
extern OpenModeSymbols openModeSymbols;

// Renames a file to a new path; false when the system refuses. Every open stream of the file lets
// its handle go first and opens the file again where it then is, the new path or, when the rename
// failed, the old one, as writable as before and at the same position. Resource files and record
// databases thus stay usable under their new name.
bool RenameFileWithStreams(FileSpec& from, FileSpec& to);

// The first four characters of a string, the first one first in memory; missing ones are zero
// bytes. Anything but a string is kernel error 2.
OSType StringToOSType(Value string);
// A new string of the code's four bytes in order, a zero byte shown as a blank.
Value OSTypeToString(OSType code);
