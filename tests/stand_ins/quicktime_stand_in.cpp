// The stand-in's one model: the log, the failures, guarded handles, live counts, and the exports
// through which the tests drive and read it.
#include "tests/stand_ins/quicktime_stand_in.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace qt_stand_in {

// The current port starts here rather than at null because Mix writes through currentPort without
// checking it.
Port startPort;
Port* currentPort = &startPort;
int32_t live[4] = {};
int16_t moviesError = 0, memError = 0;

namespace {

constexpr int16_t kNoMemory = -108;
// 16 << 20 is 16,777,216 bytes; a request for exactly that many still succeeds.
constexpr int32_t kMaxBlock = 16 << 20;

// CallLog hands out this string's own buffer, so its pointer holds only until the next LogLine or
// ClearCallLog.
std::string callLog;
std::map<std::string, int16_t> failures;

// A handle: the master pointer first, so that the record's address is QuickTime's handle.
struct HandleRecord {
  char* data;
  // Must stay the exact size given to GuardedAlloc, since GuardedFree works out the block's base
  // from it.
  int32_t size;
};

HandleRecord* RecordOf(QTHandle h) { return reinterpret_cast<HandleRecord*>(h); }

SIZE_T PageSize() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}

}  // namespace

Movie* MovieOf(QTMovie movie) { return reinterpret_cast<Movie*>(movie); }
Controller* ControllerOf(QTController controller) { return reinterpret_cast<Controller*>(controller); }
Port* PortOf(QTPort port) { return reinterpret_cast<Port*>(port); }

std::string Environment(const char* name) {
  char value[1024];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  // When the buffer is too small the call returns the size needed, so a value over 1023 characters
  // reads as empty, like an unset one.
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

void LogLine(const std::string& line) {
  callLog += line;
  callLog += '\n';
  std::string path = Environment("KAVREL_QT_LOG");
  // Opened and closed for each line, so every line is in the file before the call goes on; binary
  // keeps "\n" from becoming "\r\n".
  if (!path.empty()) std::ofstream(path, std::ios::app | std::ios::binary) << line << "\n";
}

void LogFormat(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  LogLine(line);
}

int16_t Failure(const char* routine) {
  auto found = failures.find(routine);
  // An entry here wins over the environment, even with code 0, which makes a listed routine work.
  if (found != failures.end()) return moviesError = found->second;
  // The added commas make the key match whole names only. With "A=-1,B=-2", ",B=" is found at 5
  // and atoi reads from 8, stopping at the next comma or the end.
  std::string list = "," + Environment("KAVREL_QT_FAIL") + ",";
  std::string key = std::string(",") + routine + "=";
  size_t at = list.find(key);
  return moviesError = at == std::string::npos ? 0 : static_cast<int16_t>(atoi(list.c_str() + at + key.size()));
}

// Places the bytes against the no-access page, so the first byte past the end faults. With
// 4096-byte pages, size 10 gives span 4096 and start base + 4086; size 0 gives span 0, so start is
// the guard page itself. The start is therefore not aligned.
char* GuardedAlloc(int32_t size) {
  if (size < 0 || size > kMaxBlock) return nullptr;
  const SIZE_T page = PageSize(), span = (static_cast<SIZE_T>(size) + page - 1) / page * page;
  char* base = static_cast<char*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!base) return nullptr;
  DWORD old;
  VirtualProtect(base + span, page, PAGE_NOACCESS, &old);
  char* start = base + span - size;
  memset(start, 0, size);
  return start;
}

void GuardedFree(char* start, int32_t size) {
  if (!start) return;
  const SIZE_T page = PageSize(), span = (static_cast<SIZE_T>(size) + page - 1) / page * page;
  // MEM_RELEASE takes only the reserved base and a size of 0. For size 10, start + 10 - 4096 leads
  // back to it.
  VirtualFree(start + size - span, 0, MEM_RELEASE);
}

QTHandle MakeHandle(const void* bytes, int32_t size) {
  char* data = GuardedAlloc(size);
  if (!data) {
    memError = kNoMemory;
    return nullptr;
  }
  if (bytes && size) memcpy(data, bytes, size);
  memError = 0;
  live[kLiveHandles]++;
  return reinterpret_cast<QTHandle>(new HandleRecord{data, size});
}

// The bytes move even when shrinking, so a data pointer taken earlier goes stale while the handle
// stays valid. Added bytes are zero. The new block is had first, so a failure leaves the old one
// untouched.
bool ResizeHandle(QTHandle h, int32_t size) {
  HandleRecord* record = RecordOf(h);
  char* data = GuardedAlloc(size);
  if (!data) return false;
  memcpy(data, record->data, std::min(size, record->size));
  GuardedFree(record->data, record->size);
  record->data = data;
  record->size = size;
  return true;
}

void FreeHandle(QTHandle h) {
  if (!h) return;
  GuardedFree(RecordOf(h)->data, RecordOf(h)->size);
  delete RecordOf(h);
  live[kLiveHandles]--;
}

int32_t HandleSize(QTHandle h) { return h ? RecordOf(h)->size : 0; }

void FillBox(HDC dc, const QTRect& box, COLORREF colour) {
  RECT r = {box.left, box.top, box.right, box.bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

std::string Code(uint32_t code) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(code >> shift);
    // One unprintable byte turns the whole code into its number: 0x4D6F6F56 gives 'MooV', 5 gives
    // 5. The cast keeps negative chars out of isprint.
    if (!isprint(static_cast<uint8_t>(c))) return std::to_string(code);
    text += c;
  }
  return text + "'";
}

std::string Box(const QTRect* r) {
  return r ? "(" + std::to_string(r->top) + " " + std::to_string(r->left) + " " + std::to_string(r->bottom) + " " +
                 std::to_string(r->right) + ")"
           : "none";
}

}  // namespace qt_stand_in

using namespace qt_stand_in;

// --- test-facing ---

QT_EXPORT const char* CallLog() { return callLog.c_str(); }
QT_EXPORT void ClearCallLog() { callLog.clear(); }
QT_EXPORT void FailRoutine(const char* routine, int16_t code) {
  if (routine)
    failures[routine] = code;
  else
    failures.clear();
}
QT_EXPORT int32_t LiveObjects(int32_t kind) { return kind >= 0 && kind < 4 ? live[kind] : 0; }
QT_EXPORT QTMovie NewMovieOfScale(int32_t scale) {
  Movie* movie = new Movie;
  movie->scale = scale;
  return reinterpret_cast<QTMovie>(movie);
}
