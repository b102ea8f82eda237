// The application's resource fork written through the resource manager, opened again and checked
// resource by resource, within the sizes the runtime can read.
#include "packaging/fork_writer.h"

#include <windows.h>

#include <cstring>
#include <set>

#include "packaging/form_reader.h"
#include "packaging/output_refusal.h"
#include "packaging/packaging_error.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "storage/resource_map.h"
#include "storage/settings.h"

namespace {

// Builds a resource fork file from a list of entries and proves it by reading it back, or takes
// facts out of an existing fork. WriteFork checks the sizes, creates, fills and closes the file,
// then reopens it read-only for CheckAll and returns its raw bytes. ReadGivenFork walks a given
// file's resources and picks out its title and icons. The add, get and count calls take no
// reference number, so they depend on the OpenFork in scope having made its file current. Its
// destructor closes the file when a PackagingError is thrown.
constexpr size_t kMaxNameLength = 255;

// Shorter text is padded with zero bytes and longer text is cut to the size of the code.
OSType Code(const std::string& text) {
  uint8_t bytes[sizeof(OSType)] = {};
  memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  return ReadFourCharCode(bytes);
}

std::string Text(OSType code) {
  uint8_t bytes[sizeof(OSType)];
  WriteFourCharCode(bytes, code);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Ends with the resource file closed, whatever the manager answers.
class OpenFork {
 public:
  OpenFork(FileSpec& spec, bool readOnly) : refnum_(OpenResFile(spec, readOnly)) {}
  ~OpenFork() {
    if (refnum_ > 0) CloseResFile(refnum_);
  }
  OpenFork(const OpenFork&) = delete;
  OpenFork& operator=(const OpenFork&) = delete;
  int16_t Refnum() const { return refnum_; }
  // Updates and closes the file; its result code.
  int16_t Close() {
    int16_t refnum = refnum_;
    // Cleared before closing, so that the destructor does not close the file a second time.
    refnum_ = 0;
    CloseResFile(refnum);
    return ResError();
  }

 private:
  int16_t refnum_;
};

void AddAll(const std::string& path, const std::vector<ForkEntry>& resources) {
  for (const ForkEntry& r : resources) {
    Handle h = NewHandle(static_cast<int32_t>(r.data.size()));
    if (!h)
      throw PackagingError(MessageText("%s: no memory for resource \"%s\" %d", path.c_str(), r.type.c_str(), r.id));
    if (!r.data.empty()) memcpy(HandleLock(h).Address(), r.data.data(), r.data.size());
    uint8_t name[kMaxNameLength + 1];
    // The manager takes a length byte followed by the characters. A name over 255 bytes is cut
    // here and then fails the comparison in CheckAll.
    name[0] = static_cast<uint8_t>(std::min(r.name.size(), kMaxNameLength));
    memcpy(name + 1, r.name.data(), name[0]);
    AddResource(h, Code(r.type), r.id, name);
    if (ResError() != kResOk) {
      // A handle passes to the resource file once it is added; a refused one is still ours to
      // free.
      DisposeHandle(h);
      throw PackagingError(MessageText("%s: resource \"%s\" %d is not added (result code %d)", path.c_str(),
                                       r.type.c_str(), r.id, ResError()));
    }
    // The change flag goes in with the attributes so that the update writes the resource; CheckAll
    // later compares with r.attributes alone.
    SetResAttrs(h, r.attributes | kResChanged);
  }
}

std::string NameOf(Handle h) {
  int16_t id;
  OSType type;
  uint8_t name[kMaxNameLength + 1] = {};
  GetResInfo(h, &id, &type, name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

void CheckAll(const std::string& path, const std::vector<ForkEntry>& resources) {
  std::set<std::string> types;
  for (const ForkEntry& r : resources) {
    types.insert(r.type);
    Handle h = Get1Resource(Code(r.type), r.id);
    int32_t size = GetHandleSize(h);
    bool same = h && size == static_cast<int32_t>(r.data.size()) &&
                (size == 0 || memcmp(HandleLock(h).Address(), r.data.data(), r.data.size()) == 0);
    if (!same || NameOf(h) != r.name || GetResAttrs(h) != r.attributes)
      throw PackagingError(MessageText("%s: resource \"%s\" %d does not read back as it was written (result code %d)",
                                       path.c_str(), r.type.c_str(), r.id, ResError()));
  }
  // The loop above found what was written; equal totals of types and resources then show that the
  // fork holds nothing more.
  int32_t count = 0;
  for (const std::string& type : types) count += Count1Resources(Code(type));
  if (Count1Types() != static_cast<int16_t>(types.size()) || count != static_cast<int32_t>(resources.size()))
    throw PackagingError(MessageText("%s: the fork holds other resources than those written (result code %d)",
                                     path.c_str(), ResError()));
}

}  // namespace

// A length field precedes the data of each resource, so an empty one still costs kDataLengthSize.
uint64_t ForkDataAreaSize(const std::vector<ForkEntry>& resources) {
  uint64_t size = 0;
  for (const ForkEntry& r : resources) size += kDataLengthSize + r.data.size();
  return size;
}

// A type costs one entry however many resources share it. Two types with three resources, one of
// them named "Main", come to kEmptyMapSize + 2 * kTypeEntrySize + 3 * kRefEntrySize + 5, the name
// taking a length byte and 4 characters.
uint64_t ForkMapSize(const std::vector<ForkEntry>& resources) {
  std::set<std::string> types;
  uint64_t size = kEmptyMapSize;
  for (const ForkEntry& r : resources) {
    types.insert(r.type);
    size += kRefEntrySize + (r.name.empty() ? 0 : 1 + r.name.size());
  }
  return size + kTypeEntrySize * types.size();
}

std::string WriteFork(const std::string& path, const std::string& creator, const std::vector<ForkEntry>& resources) {
  // Both limits are tested before an older file at the path is removed, so an oversized set leaves
  // that file in place.
  uint64_t data = ForkDataAreaSize(resources);
  uint64_t map = ForkMapSize(resources);
  if (data >= kMaxForkDataArea)
    throw PackagingError(MessageText("the resources take %llu bytes: a fork holds less than 16 MiB of data",
                                     static_cast<unsigned long long>(data)));
  if (map >= kMaxForkMap)
    throw PackagingError(MessageText("the resource map takes %llu bytes: a fork's map holds less than 64 KiB",
                                     static_cast<unsigned long long>(map)));
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  if (spec.FileExists() && spec.RemoveFile(RaiseMode::kQuiet) != 0) throw PackagingError(OutputRefusal(path, GetLastError()));
  CreateResFile(spec, Code(creator), FourCharCode("RSRC"));
  if (ResError() != kResOk)
    throw PackagingError(MessageText("%s: cannot be created (result code %d)", path.c_str(), ResError()));
  {
    OpenFork fork(spec, false);
    if (fork.Refnum() < 0)
      throw PackagingError(MessageText("%s: cannot be opened (result code %d)", path.c_str(), ResError()));
    AddAll(path, resources);
    UpdateResFile(fork.Refnum());
    if (ResError() != kResOk)
      throw PackagingError(MessageText("%s: cannot be written (result code %d)", path.c_str(), ResError()));
    // Closing explicitly yields the result code, which the destructor would discard.
    if (int16_t code = fork.Close())
      throw PackagingError(MessageText("%s: cannot be closed (result code %d)", path.c_str(), code));
  }
  {
    // Opened afresh, so that CheckAll compares against the file rather than the handles AddAll
    // filled.
    OpenFork fork(spec, true);
    if (fork.Refnum() < 0)
      throw PackagingError(MessageText("%s: cannot be opened again (result code %d)", path.c_str(), ResError()));
    CheckAll(path, resources);
  }
  return ReadFileBytes(path);
}

namespace {

std::string Bytes(Handle h) {
  int32_t size = GetHandleSize(h);
  return size > 0 ? std::string(static_cast<const char*>(HandleLock(h).Address()), static_cast<size_t>(size)) : "";
}

// The resource's bytes; "" with *found false when the fork has none of that type and id.
std::string Get1Bytes(const char (&type)[5], int16_t id, bool* found) {
  Handle h = Get1Resource(FourCharCode(type), id);
  *found = h != 0;
  return h ? Bytes(h) : "";
}

}  // namespace

GivenFork ReadGivenFork(const std::string& path) {
  GivenFork given;
  given.bytes = ReadFileBytes(path);
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  OpenFork fork(spec, true);
  if (fork.Refnum() < 0)
    throw PackagingError(
        MessageText("%s: is no resource fork the runtime can open (result code %d)", path.c_str(), ResError()));
  // Indexes of types and resources start at 1. Fetching each resource here makes an unreadable one
  // fail now, not when it is first needed.
  for (int16_t t = 1; t <= Count1Types(); t++) {
    OSType type = Get1IndType(t);
    for (int16_t i = 1; i <= Count1Resources(type); i++) {
      Handle h = Get1IndResource(type, i);
      if (!h || ResError() != kResOk)
        throw PackagingError(MessageText("%s: resource %d of type \"%s\" cannot be read (result code %d)",
                                         path.c_str(), i, Text(type).c_str(), ResError()));
      given.resources++;
      if (type == FourCharCode("Load")) given.units++;
    }
  }
  bool found = false;
  std::string pref = Get1Bytes("PREF", 256, &found);
  const size_t titleAt = offsetof(PrefSettingsBlock, title);
  if (!found) throw PackagingError(MessageText("%s: the fork has no settings block 'PREF' 256", path.c_str()));
  // The length test comes first so that memchr stays inside the block. The zero must lie before
  // kPrefSize, which bounds the title copied below; a longer block is accepted.
  if (pref.size() < kPrefSize || !memchr(pref.data() + titleAt, 0, kPrefSize - titleAt))
    throw PackagingError(
        MessageText("%s: its 'PREF' 256 is no settings block of 92 bytes with a title ending in a zero", path.c_str()));
  given.title = pref.c_str() + titleAt;
  // The memory budget is checked for presence and length, but its values are not kept.
  std::string size = Get1Bytes("SIZE", -1, &found);
  if (!found) throw PackagingError(MessageText("%s: the fork has no memory budget 'SIZE' -1", path.c_str()));
  if (size.size() < kSizeResourceMinimum)
    throw PackagingError(MessageText("%s: its 'SIZE' -1 is shorter than 6 bytes", path.c_str()));
  // Icons are optional: a missing one gives an empty string and a false flag instead of an error.
  given.icon.colour = Get1Bytes("icl4", 128, &given.icon.hasColour);
  given.icon.list = Get1Bytes("ICN#", 128, &given.icon.hasList);
  return given;
}
