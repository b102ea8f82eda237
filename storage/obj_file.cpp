// File streams: a native stream over one Win32 file handle, with an origin that every position and
// length is relative to; the language class obj-file, copy-file, and four-character codes.
#include "storage/obj_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "storage/extended_path.h"

OpenModeSymbols openModeSymbols;

namespace {

ObjFile* openFileStreams = nullptr;  // the newest open file stream

constexpr int16_t kEndOfStream = -1;

// A block read ahead by the byte reads: a line of text costs a copy, not a system call a byte, and
// a million lines take a few thousand reads of the file.
constexpr uint32_t kReadAheadSize = 16384;

// Where the system's file pointer of the handle stands; false without a handle or on failure.
bool FilePointer(HANDLE handle, int64_t* at) {
  LARGE_INTEGER zero, now;
  zero.QuadPart = 0;
  if (!handle || !SetFilePointerEx(handle, zero, &now, FILE_CURRENT)) return false;
  *at = now.QuadPart;
  return true;
}

Value modeSlot = NIL, pathnameSlot = NIL;
Value objFileClass = NIL;  // kept alive whatever happens to its name

}  // namespace

// --- ObjFile ---

ObjFile::ObjFile() : next_(openFileStreams) { openFileStreams = this; }

// The path was made when the file was opened, so removing it raises nothing.
ObjFile::~ObjFile() {
  for (ObjFile** link = &openFileStreams; *link; link = &(*link)->next_) {
    if (*link != this) continue;
    *link = next_;
    break;
  }
  bool remove = deleteOnClose_ && handle_;
  CloseHandle();
  if (remove) spec_.RemoveFile(RaiseMode::kQuiet);
}

void ObjFile::FromFileSpec(const FileSpec& spec, OpenMode mode, RaiseMode raise, ObjFileKind kind,
                           FileSharing sharing) {
  kind_ = kind;
  sharing_ = sharing;
  Open(spec, mode, raise);
}

// With the old file of mode 2 not removed, opening it would keep its bytes: that is a failure. A
// file made here that then cannot be opened is removed again.
void ObjFile::Open(const FileSpec& spec, OpenMode mode, RaiseMode raise) {
  CloseHandle();
  spec_ = spec;
  lastError_ = 0;
  spec_.GetOSPath();
  if (mode == OpenMode::kRead) {
    OpenHandle(false);
    if (!handle_) Fail(raise);
    return;
  }
  if (spec_.IsOnCDROM()) {
    SetLastError(ERROR_WRITE_PROTECT);
    return Fail(raise);
  }
  if (mode == OpenMode::kReplace && spec_.FileExists() && spec_.RemoveFile(raise) != 0) return Fail(raise);
  bool made = (mode == OpenMode::kReplace || mode == OpenMode::kReadWrite) && !spec_.FileExists();
  if (made && !spec_.CreateFile(false, RaiseMode::kQuiet)) {
    // Another program made the file since the look: read and write opens it as it stands.
    if (mode != OpenMode::kReadWrite || GetLastError() != ERROR_FILE_EXISTS) return Fail(raise);
    made = false;
  }
  OpenHandle(true);
  if (handle_) return;
  if (made) {
    DWORD reason = GetLastError();
    spec_.RemoveFile(RaiseMode::kQuiet);
    SetLastError(reason);
  }
  Fail(raise);
}

// Raising, a file another opening holds is kernel error 38 with the pathname: a stream opened for
// writing on a database or resource file that another program has open.
void ObjFile::Fail(RaiseMode raise) {
  lastError_ = kOpenFailed;
  if (raise == RaiseMode::kQuiet) return;
  spec_.RaiseIfHeld(GetLastError());
  FileError(kOpenFailed);
}

// Open has refused writable opens on a CD-ROM drive already.
void ObjFile::OpenHandle(bool writable) {
  DWORD share = sharing_ == FileSharing::kRead ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = CreateFileAt(spec_.GetOSPath(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), share, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return;
  handle_ = h;
  writable_ = writable;
}

void ObjFile::CloseHandle() {
  if (handle_) ::CloseHandle(handle_);
  handle_ = nullptr;
  writable_ = false;
  ForgetReadAhead();
  identity_.reset();
}

void ObjFile::Open() {
  CppObject::Open();
  Value mode = GetSymbolValue(modeSlot);
  OpenMode openMode;
  if (mode == NIL || mode == openModeSymbols.input)
    openMode = OpenMode::kRead;
  else if (mode == openModeSymbols.output)
    openMode = OpenMode::kReplace;
  else if (mode == openModeSymbols.inputOutput)
    openMode = OpenMode::kReadWrite;
  else
    RaiseError(kErrBadArgument, mode);
  kind_ = ObjFileKind::kPlain;
  Open(FileSpec::FromValue(GetSymbolValue(pathnameSlot)), openMode, RaiseMode::kRaise);
}

void ObjFile::Mark() {
  CppObject::Mark();
  spec_.Mark();
}

void ObjFile::FileError(int32_t code) { spec_.RaiseFileError(code); }

int64_t ObjFile::Seek(uint32_t position) {
  ForgetReadAhead();
  LARGE_INTEGER to, now;
  to.QuadPart = static_cast<int64_t>(position) + origin_;
  if (!handle_) SetLastError(ERROR_INVALID_HANDLE);
  if (!handle_ || !SetFilePointerEx(handle_, to, &now, FILE_BEGIN)) return -1;
  return now.QuadPart - origin_;
}

void ObjFile::SetStreamPos(uint32_t position) {
  if (Seek(position) != position) FileError(kOpenFailed);
}

// While the read-ahead holds bytes its start tells the position without asking the system.
uint32_t ObjFile::GetStreamPos() {
  if (readAheadLength_ > 0) return static_cast<uint32_t>(readAheadStart_ + readAheadNext_ - origin_);
  int64_t now = 0;
  if (!FilePointer(handle_, &now)) FileError(kOpenFailed);
  return static_cast<uint32_t>(now - origin_);
}

// A byte read ahead and not yet consumed is there to read.
bool ObjFile::EndOfStream() { return Unconsumed() == 0 && GetStreamPos() >= GetStreamLength(); }

int16_t ObjFile::ReadChar() {
  if (Unconsumed() == 0 && !FillReadAhead()) return kEndOfStream;
  return readAhead_[readAheadNext_++];
}

// A stream without a file cannot tell its position: kernel error 36 with -1.
int16_t ObjFile::PeekChar() {
  if (!handle_) FileError(kOpenFailed);
  if (Unconsumed() == 0 && !FillReadAhead()) return kEndOfStream;
  return readAhead_[readAheadNext_];
}

// The block is taken when first needed: without memory for it, kernel error 9. The file pointer is
// asked once per block, so that positions need no system call in between.
bool ObjFile::FillReadAhead() {
  if (!readAhead_) readAhead_.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
  if (!readAhead_) RaiseError(kErrMemory, NIL);
  ForgetReadAhead();
  int64_t now = 0;
  DWORD read = 0;
  if (!FilePointer(handle_, &now)) return false;
  if (!ReadFile(handle_, readAhead_.get(), kReadAheadSize, &read, nullptr) || read == 0) return false;
  readAheadStart_ = now;
  readAheadLength_ = read;
  return true;
}

// Moving the file pointer back by the unconsumed bytes cannot fail on an open file: it stays
// within what was just read.
void ObjFile::DropReadAhead() {
  if (Unconsumed() > 0) {
    LARGE_INTEGER to;
    to.QuadPart = readAheadStart_ + readAheadNext_;
    SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
  }
  ForgetReadAhead();
}

// Another stream's identity is asked only when it holds unconsumed bytes.
void ObjFile::DropOtherReadAheads() {
  for (ObjFile* file = openFileStreams; file; file = file->next_)
    if (file != this && file->Unconsumed() > 0 && IsSameFile(*file)) file->DropReadAhead();
}

// Two handles of one file share its volume and index, whatever names opened them.
bool ObjFile::IsSameFile(ObjFile& other) {
  for (ObjFile* file : {this, &other}) {
    BY_HANDLE_FILE_INFORMATION info;
    if (file->identity_ || !file->handle_ || !GetFileInformationByHandle(file->handle_, &info)) continue;
    file->identity_ = std::array<DWORD, 3>{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  }
  return identity_ && other.identity_ && *identity_ == *other.identity_;
}

// A read that ends before count bytes without a failure met the end of the file.
uint32_t ObjFile::ReadData(void* buffer, uint32_t count) {
  uint32_t taken = count < Unconsumed() ? count : Unconsumed();
  if (taken > 0) memcpy(buffer, &readAhead_[readAheadNext_], taken);
  readAheadNext_ += taken;
  if (taken == count) return count;
  ForgetReadAhead();  // all of it consumed: the file pointer stands at the logical position
  DWORD read = 0;
  if (!handle_)
    SetLastError(ERROR_INVALID_HANDLE);
  else if (ReadFile(handle_, static_cast<uint8_t*>(buffer) + taken, count - taken, &read, nullptr) &&
           read < count - taken)
    SetLastError(ERROR_HANDLE_EOF);
  return taken + read;
}

// A write the system takes only in part found no room for the rest.
uint32_t ObjFile::WriteData(const void* buffer, uint32_t count) {
  DropReadAhead();
  DropOtherReadAheads();
  DWORD written = 0;
  if (!handle_)
    SetLastError(ERROR_INVALID_HANDLE);
  else if (WriteFile(handle_, buffer, count, &written, nullptr) && written < count)
    SetLastError(ERROR_DISK_FULL);
  return written;
}

void ObjFile::WriteChar(uint8_t byte) {
  if (WriteData(&byte, 1) != 1) FileError(kOpenFailed);
}

void ObjFile::WriteOrFail(const void* buffer, uint32_t count) {
  if (WriteData(buffer, count) == count) return;
  lastError_ = kShortWrite;
  FileError(kShortWrite);
}

uint32_t ObjFile::GetLength() {
  LARGE_INTEGER size;
  if (!handle_ || !GetFileSizeEx(handle_, &size)) FileError(kOpenFailed);
  int64_t length = size.QuadPart - origin_;
  return length < 0 ? 0 : length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

bool ObjFile::SetFileLength(uint32_t length, RaiseMode raise) {
  DropOtherReadAheads();
  if (Seek(length) == length && SetEndOfFile(handle_)) return true;
  if (raise == RaiseMode::kRaise) FileError(kOpenFailed);
  return false;
}

int64_t ObjFile::ReleaseHandle() {
  DropReadAhead();
  int64_t position = 0;
  FilePointer(handle_, &position);
  CloseHandle();
  return position;
}

bool ObjFile::Reopen(const FileSpec& spec, bool writable, int64_t position) {
  CloseHandle();
  spec_ = spec;
  OpenHandle(writable);
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (handle_) SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
  return handle_ != nullptr;
}

ObjFile* FindObjFileBySpec(FileSpec& spec) {
  for (ObjFile* file = openFileStreams; file; file = file->Next())
    if (file->IsOpen() && file->Spec().Equal(spec)) return file;
  return nullptr;
}

// Streams are matched by their full paths, so that a relative and an absolute name of one file meet.
bool RenameFileWithStreams(FileSpec& from, FileSpec& to) {
  struct Released {
    ObjFile* file;
    bool writable;
    int64_t position;
  };
  std::string fromPath = FullOSPath(from.GetOSPath());
  std::vector<Released> released;
  for (ObjFile* file = openFileStreams; file; file = file->Next()) {
    if (!file->IsOpen() || _stricmp(FullOSPath(file->Spec().GetOSPath()).c_str(), fromPath.c_str()) != 0) continue;
    bool writable = file->IsWritable();
    released.push_back({file, writable, file->ReleaseHandle()});
  }
  bool renamed = MoveFileA(from.GetOSPath(), to.GetOSPath()) != 0;
  for (const Released& r : released) r.file->Reopen(renamed ? to : from, r.writable, r.position);
  return renamed;
}

// --- four-character codes ---

OSType StringToOSType(Value string) {
  if (GetTag(string) != TAG_STRING) RaiseError(kErrBadArgument, string);
  const char* text = StringText(string);
  OSType code = 0;
  for (int i = 0; i < 4 && text[i]; i++) code |= static_cast<OSType>(static_cast<uint8_t>(text[i])) << (24 - 8 * i);
  return code;
}

Value OSTypeToString(OSType code) {
  char text[5] = {};
  for (int i = 0; i < 4; i++) {
    char c = static_cast<char>(code >> (24 - 8 * i));
    text[i] = c ? c : ' ';
  }
  return NewStringCopy(text);
}

// --- primitives ---

// Methods of obj-file find their stream in the receiver's peer; a peer of another kind is kernel
// error 69.
static ObjFile* FilePeer() {
  return SelfOfKind<ObjFile>(&CppObject::IsObjFile, kErrNoNativePeer);
}

static Value MethodSetLength(Value length) {
  FilePeer()->SetFileLength(ValueToULong(length), RaiseMode::kRaise);
  return T;
}

static Value MethodIsReadOnly() { return Bool(!FilePeer()->IsWritable()); }

static Value MethodFlush() {
  FilePeer();
  return NO_VALUE;
}

static Value MethodSetFileOrigin(Value origin) {
  FilePeer()->SetOrigin(ValueToULong(origin));
  return NO_VALUE;
}

// The destination is deleted when the copy does not end, whatever stops it. The file information
// is taken from the files as the streams opened them (a nil destination names a temporary file).
static Value PrimCopyFile(Value source, Value destination, Value callback) {
  FileSpec from, to;
  {
    ObjFile in;
    in.FromFileSpec(FileSpec::FromValue(source), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
    ObjFile out;
    out.FromFileSpec(FileSpec::FromValue(destination), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
    out.SetDeleteOnClose(true);
    CopyStreamBytes(&in, &out, in.GetLength(), nullptr, callback);
    out.SetDeleteOnClose(false);
    from = in.Spec();
    to = out.Spec();
  }
  to.SetFileInfo(from.GetFileInfo());
  return NO_VALUE;
}

// --- module ---

namespace {
class FileStreamModule : public Module {
 public:
  FileStreamModule() : Module("Interfac/KLS_File") {}
  void Init() override {
    Module::Init();
    modeSlot = InternSymbol("mode");
    pathnameSlot = InternSymbol("pathname");
    openModeSymbols.input = InternSymbol("input");
    openModeSymbols.output = InternSymbol("output");
    openModeSymbols.inputOutput = InternSymbol("input-output");
    objFileClass = DefineClass("obj-file", CreatePeer<ObjFile>, GetSymbolValue(InternSymbol("obj-kernel-class")));
    DefineClassPrimitive1(objFileClass, "set-length", MethodSetLength);
    DefineClassPrimitive0(objFileClass, "read-only?", MethodIsReadOnly);
    DefineClassPrimitive0(objFileClass, "flush", MethodFlush);
    DefineClassPrimitive1(objFileClass, "set-file-origin", MethodSetFileOrigin);
    DefinePrimitive3("copy-file", PrimCopyFile);
  }
  // An open file keeps its pathname alive; its language object lives or dies on its own.
  void MarkRoots() override {
    for (ObjFile* file = openFileStreams; file; file = file->Next()) file->Spec().Mark();
    MarkValue(objFileClass);
  }
};
FileStreamModule module;
}  // namespace
Module& InterfacKLSFileModule = module;
