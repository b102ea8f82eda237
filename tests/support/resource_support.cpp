// Helpers of the resource tests.
#include "tests/support/resource_support.h"

#include <cstring>

#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/bytes.h"

int16_t OpenPath(const std::string& path, bool readOnly) {
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  return OpenResFile(spec, readOnly);
}

Handle HandleWith(const std::string& bytes) {
  Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  // The temporary HandleLock lives to the end of the full expression, so the block stays locked
  // throughout the copy.
  if (!bytes.empty()) memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  return h;
}

std::string HandleBytes(Handle h) {
  int32_t size = GetHandleSize(h);
  if (!h || size == 0) return "";
  HandleLock lock(h);
  return std::string(static_cast<const char*>(lock.Address()), static_cast<size_t>(size));
}

OSType Code(const std::string& text) {
  // Short text is padded with zero bytes, not spaces, and longer text is cut: "ab" gives 'a', 'b',
  // 0, 0.
  uint8_t bytes[4] = {};
  memcpy(bytes, text.data(), text.size() < 4 ? text.size() : 4);
  return ReadFourCharCode(bytes);
}

std::string ResourceName(Handle h) {
  int16_t id;
  OSType type;
  // Holds a length byte and up to 255 characters; zeroed, it reads as "" if nothing is written.
  uint8_t name[256] = {};
  GetResInfo(h, &id, &type, name);
  return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

std::string PString(const std::string& text) { return ByteWriter().PString(text).Data(); }

// The pointer goes into the string's own storage, so a PString made in the call lasts only until
// that statement ends.
const uint8_t* Name(const std::string& pstring) { return reinterpret_cast<const uint8_t*>(pstring.data()); }

std::string ResourceData(const char* type, int16_t id) {
  Handle h = GetResource(Code(type), id);
  return h ? HandleBytes(h) : "<none>";
}

void ResourceTest::TearDown() {
  // Files are closed here because scratch is destroyed after TearDown, and its folder can't be
  // removed while they are held open.
  CloseAllResFiles();
  SetResLoad(true);
  KernelTest::TearDown();
}

std::string ResourceTest::Fork(const std::string& name, const std::string& bytes) {
  std::string path = scratch.File(name);
  WriteWholeFile(path, bytes);
  return path;
}
