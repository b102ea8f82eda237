// The clipboard module: the scrap's types on Win32 clipboard formats, and its primitives.
#include "services/scrap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "graphics/capture.h"
#include "graphics/image.h"
#include "graphics/image_convert.h"
#include "graphics/rect.h"
#include "kernel/buffer_bytes.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/pointer_arguments.h"
#include "services/scrap_block.h"
#include "storage/obj_file.h"
#include "windows/frame_window.h"

namespace {
constexpr uint8_t kReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

UINT privateFormat = 0;  // registered by the module's init

// The clipboard open for the frame window during the scope. A failure to open is not reported:
// the calls that follow then find and put nothing.
class ClipboardScope {
 public:
  ClipboardScope() {
    CallWin32([&] { closer_.open = OpenClipboard(FrameWindow) != FALSE; });
  }

 private:
  // A member, so that the clipboard is closed also when the opening delivers a parked throw.
  struct Closer {
    bool open = false;
    ~Closer() {
      if (open) CloseClipboard();
    }
  } closer_;
};

// The bytes of a global memory block, locked during the scope; its length is GlobalSize's.
class GlobalBytes {
 public:
  explicit GlobalBytes(HGLOBAL block)
      : block_(block), data_(block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr), length_(data_ ? GlobalSize(block) : 0) {}
  ~GlobalBytes() {
    if (data_) GlobalUnlock(block_);
  }
  GlobalBytes(const GlobalBytes&) = delete;
  GlobalBytes& operator=(const GlobalBytes&) = delete;
  uint8_t* Data() const { return data_; }
  size_t Length() const { return length_; }

 private:
  HGLOBAL block_;
  uint8_t* data_;
  size_t length_;
};

// A new block for the clipboard, freed unless the clipboard took it.
class NewBlock {
 public:
  explicit NewBlock(uint64_t length)
      : block_(length <= SIZE_MAX ? GlobalAlloc(kBlockFlags, static_cast<SIZE_T>(length)) : nullptr) {}
  ~NewBlock() {
    if (block_) GlobalFree(block_);
  }
  NewBlock(const NewBlock&) = delete;
  NewBlock& operator=(const NewBlock&) = delete;
  HGLOBAL Get() const { return block_; }
  // Hands the block to the clipboard, which owns it once it accepted it.
  void Put(UINT format) {
    HGLOBAL block = block_;
    if (CallWin32([&] { return SetClipboardData(format, block); })) block_ = nullptr;
  }

 private:
  HGLOBAL block_;
};

// The block of a format on the open clipboard, null when missing; the owner may be asked to render it.
HGLOBAL ClipboardBlock(UINT format) {
  return static_cast<HGLOBAL>(CallWin32([&] { return GetClipboardData(format); }));
}

bool DibOnClipboard() { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }

// Hands the bytes of a type on the clipboard to `use` while the clipboard is open; false when
// they are missing.
template <typename Use>
bool WithScrapBytes(OSType type, Use&& use) {
  const bool dib = type == kScrapPicture && DibOnClipboard();
  const UINT format = type == kScrapText ? CF_TEXT : dib ? CF_DIB : privateFormat;
  if (!IsClipboardFormatAvailable(format)) return false;
  ClipboardScope scope;
  GlobalBytes block(ClipboardBlock(format));
  const uint8_t* data = block.Data();
  if (!data) return false;
  if (type == kScrapText) {
    // A text without its NUL ends with its block.
    const void* end = memchr(data, 0, block.Length());
    use(data, end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) : block.Length());
    return true;
  }
  if (dib) {
    use(data, block.Length());
    return true;
  }
  std::optional<ScrapEntry> entry = FindScrapEntry(ReadScrapEntries(data, block.Length()), type);
  if (!entry) return false;
  use(data + entry->offset, size_t{entry->size});
  return true;
}

void PutText(uint32_t size, const uint8_t* bytes) {
  const uint64_t returns = static_cast<uint64_t>(std::count(bytes, bytes + size, kReturn));
  NewBlock block(size + returns + 1);
  {
    GlobalBytes out(block.Get());
    if (!out.Data()) return;
    uint8_t* p = out.Data();
    for (uint32_t i = 0; i < size; i++) {
      *p++ = bytes[i];
      if (bytes[i] == kReturn) *p++ = kLineFeed;
    }
    *p = 0;
  }
  ClipboardScope scope;
  block.Put(CF_TEXT);
}

void PutDib(uint32_t size, const uint8_t* bytes) {
  NewBlock block(size);
  {
    GlobalBytes out(block.Get());
    if (!out.Data()) return;
    memcpy(out.Data(), bytes, size);
  }
  ClipboardScope scope;
  block.Put(CF_DIB);
}

// Picture data drawn at their own depth into an offscreen of their frame's size, put as a DIB.
void PutPicture(uint32_t size, const uint8_t* bytes) {
  if (size > INT32_MAX || EmptyRect(GetImageFrame(bytes, size))) return;
  OwnedHandle picture(NewHandle(static_cast<int32_t>(size)));
  if (!picture.Get()) return;
  int32_t depth;
  {
    HandleLock lock(picture.Get());
    memcpy(lock.Address(), bytes, size);
    depth = GetImageDepth(static_cast<uint8_t*>(lock.Address()), size);
  }
  OwnedHandle dib(DrawAndCapture(picture.Get(), static_cast<int16_t>(depth), kCaptureDib, NoOffscreen::kAnswerNothing));
  if (!dib.Get()) return;
  HandleLock lock(dib.Get());
  PutDib(static_cast<uint32_t>(GetHandleSize(dib.Get())), static_cast<const uint8_t*>(lock.Address()));
}

// One more entry of the private block: the entries already on the clipboard, then the new one.
void PutPrivate(OSType type, uint32_t size, const uint8_t* bytes) {
  ClipboardScope scope;
  std::optional<NewBlock> block;
  {
    GlobalBytes old(IsClipboardFormatAvailable(privateFormat) ? ClipboardBlock(privateFormat) : nullptr);
    const std::vector<ScrapEntry> entries = ReadScrapEntries(old.Data(), old.Length());
    std::optional<uint32_t> length = AppendedScrapLength(entries, size);
    if (!length) return;
    block.emplace(*length);
    GlobalBytes out(block->Get());
    if (!out.Data()) return;
    WriteAppendedScrap(out.Data(), old.Data(), entries, type, bytes, size);
  }
  block->Put(privateFormat);
}
}  // namespace

// --- native operations ---

void ZeroScrap() {
  ClipboardScope scope;
  // The previous owner, perhaps the frame, is sent WM_DESTROYCLIPBOARD.
  CallWin32([] { return EmptyClipboard(); });
}

bool ScrapTypeAvailable(OSType type) {
  if (type == kScrapText) return IsClipboardFormatAvailable(CF_TEXT) != FALSE;
  if (type == kScrapPicture && DibOnClipboard()) return true;
  return WithScrapBytes(type, [](const uint8_t*, size_t) {});
}

Handle GetScrap(OSType type) {
  // Copied while the clipboard is open; the handle is made once it is closed, since running out
  // of memory reports the error to the language.
  std::vector<uint8_t> bytes;
  if (!WithScrapBytes(type, [&](const uint8_t* data, size_t n) { bytes.assign(data, data + n); })) return 0;
  if (bytes.size() > INT32_MAX) RaiseError(kErrMemory, NIL);
  Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) {
    HandleLock lock(h);
    memcpy(lock.Address(), bytes.data(), bytes.size());
  }
  return h;
}

void PutScrap(OSType type, uint32_t size, const uint8_t* bytes) {
  if (type == kScrapText)
    PutText(size, bytes);
  else if (type == kScrapPicture && IsPackedDib(bytes, size))
    PutDib(size, bytes);
  else if (type == kScrapPicture)
    PutPicture(size, bytes);
  else
    PutPrivate(type, size, bytes);
}

// --- primitives ---

static Value PrimScrapAvailable(Value type) { return Bool(ScrapTypeAvailable(StringToOSType(type))); }

static Value PrimGetScrap(Value type) {
  Handle h = GetScrap(StringToOSType(type));
  return h ? NewHandleValue(h) : NIL;
}

// The data are copied first: a string's text moves when the heap is compacted.
static Value PrimPutScrap(Value type, Value data, Value append) {
  const OSType code = StringToOSType(type);
  std::vector<uint8_t> bytes;
  {
    BufferBytes buffer(data);
    if (buffer.Size() < 0 || buffer.Size() > UINT32_MAX) RaiseError(kErrBadArgument, data);
    bytes.assign(buffer.Data(), buffer.Data() + buffer.Size());
  }
  if (append == NIL) ZeroScrap();
  PutScrap(code, static_cast<uint32_t>(bytes.size()), bytes.data());
  return NO_VALUE;
}

// --- module ---

namespace {
class ClipboardModule : public Module {
 public:
  ClipboardModule() : Module("Scrap") {}
  void Init() override {
    Module::Init();
    privateFormat = RegisterClipboardFormatA(kPrivateScrapFormatName);
    DefinePrimitive1("scrap-available?", PrimScrapAvailable);
    DefinePrimitive1("get-scrap", PrimGetScrap);
    DefinePrimitive3("put-scrap", PrimPutScrap);
  }
};
ClipboardModule module;
}  // namespace
Module& ScrapModule = module;
