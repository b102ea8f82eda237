// A stand-in of QuickTime's movie building routines for the tests: movie files, tracks, media and
// edits record their arguments in a log; atom containers in a byte layout of its own; image worlds
// and an 'rle ' compressor whose output is deterministic. Its handles and pointers end where a
// page no access is allowed to begins. Any routine can be made to fail with a given code.
//
// Atom layout, big-endian: size (32 bits, the whole atom), type (32), id (32), child count (16),
// 2 zero bytes, then either the children or the data. A container is a root atom (type 0, id 0)
// at offset 0 filling its handle; an atom is named by its offset.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/byte_order.h"
#include "storage/quicktime_library.h"
#include "tests/stand_ins/quicktime_editing.h"

#define EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr int16_t kNoMemory = -108;
constexpr int16_t kBadContainer = -2006;
constexpr int16_t kNoSuchAtom = -2010;
constexpr int16_t kDuplicateAtom = -2011;
constexpr int16_t kAtomHasData = -2012;
constexpr int32_t kHeader = 16;
constexpr int32_t kMaxBlock = 16 << 20;
constexpr int kMaxDepth = 32;

std::string callLog;
std::map<std::string, int16_t> failures;
int16_t moviesError = 0, memError = 0;
int32_t live[4] = {};
int32_t nextReference = 1, nextSequence = 1;

void Log(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  callLog += line;
  callLog += '\n';
}

// The injected failure of a routine, 0 when none; it becomes the movies' error.
int16_t Failure(const char* routine) {
  auto found = failures.find(routine);
  moviesError = found == failures.end() ? 0 : found->second;
  return moviesError;
}

std::string Code(uint32_t code) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(code >> shift);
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

// --- guarded memory ---

// Bytes that end at a page no access is allowed to.
char* GuardedAlloc(int32_t size) {
  if (size < 0 || size > kMaxBlock) return nullptr;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const SIZE_T page = system.dwPageSize, span = (static_cast<SIZE_T>(size) + page - 1) / page * page;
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
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const SIZE_T page = system.dwPageSize, span = (static_cast<SIZE_T>(size) + page - 1) / page * page;
  VirtualFree(start + size - span, 0, MEM_RELEASE);
}

// A handle: the master pointer first, so that the record's address is QuickTime's handle.
struct HandleRecord {
  char* data;
  int32_t size;
};

HandleRecord* RecordOf(QTHandle h) { return reinterpret_cast<HandleRecord*>(h); }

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

bool Resize(QTHandle h, int32_t size) {
  HandleRecord* record = RecordOf(h);
  char* data = GuardedAlloc(size);
  if (!data) return false;
  memcpy(data, record->data, std::min(size, record->size));
  GuardedFree(record->data, record->size);
  record->data = data;
  record->size = size;
  return true;
}

std::map<char*, int32_t> pointers;

// --- atoms ---

struct Atom {
  int32_t offset, size, parent;
  uint32_t type, id;
  int children;
};

// Every atom of a container, parents before their children; empty when it does not hold together.
class Tree {
 public:
  explicit Tree(QTHandle h) : bytes_(h ? reinterpret_cast<uint8_t*>(*h) : nullptr), size_(h ? RecordOf(h)->size : 0) {
    if (bytes_ && !Walk(0, size_, -1, 0)) atoms_.clear();
  }
  bool Valid() const { return !atoms_.empty(); }
  const Atom* Find(int32_t offset) const {
    for (const Atom& a : atoms_)
      if (a.offset == offset) return &a;
    return nullptr;
  }
  std::vector<const Atom*> Children(int32_t parent) const {
    std::vector<const Atom*> found;
    for (const Atom& a : atoms_)
      if (a.parent == parent) found.push_back(&a);
    return found;
  }
  const uint8_t* Bytes() const { return bytes_; }

 private:
  bool Walk(int32_t offset, int32_t end, int32_t parent, int depth) {
    if (depth > kMaxDepth || end - offset < kHeader) return false;
    const uint8_t* p = bytes_ + offset;
    Atom a{offset, static_cast<int32_t>(ReadBig32(p)), parent, ReadBig32(p + 4), ReadBig32(p + 8), ReadBig16(p + 12)};
    if (a.size < kHeader || a.size > end - offset || (parent < 0 && a.size != end - offset)) return false;
    atoms_.push_back(a);
    int32_t position = offset + kHeader;
    for (int i = 0; i < a.children; i++) {
      if (!Walk(position, offset + a.size, offset, depth + 1)) return false;
      position += static_cast<int32_t>(ReadBig32(bytes_ + position));
    }
    return a.children == 0 || position == offset + a.size;
  }

  const uint8_t* bytes_;
  int32_t size_;
  std::vector<Atom> atoms_;
};

// Grows or shrinks the bytes at `at` by delta (inserting zero bytes or removing), and the sizes of
// the atom and all its ancestors with them.
bool Splice(QTHandle h, const Tree& tree, int32_t atom, int32_t at, int32_t delta) {
  const int32_t old = RecordOf(h)->size;
  if (delta > 0 && !Resize(h, old + delta)) return false;
  char* data = *h;
  if (delta > 0) {
    memmove(data + at + delta, data + at, old - at);
    memset(data + at, 0, delta);
  } else {
    memmove(data + at, data + at - delta, old - at + delta);
    Resize(h, old + delta);
    data = *h;
  }
  for (const Atom* a = tree.Find(atom); a; a = a->parent < 0 ? nullptr : tree.Find(a->parent))
    WriteBig32(reinterpret_cast<uint8_t*>(data + a->offset), a->size + delta);
  return true;
}

void SetChildCount(QTHandle h, int32_t atom, int count) {
  WriteBig16(reinterpret_cast<uint8_t*>(*h) + atom + 12, static_cast<uint16_t>(count));
}

std::string Dump(const Tree& tree, int32_t parent) {
  std::string text;
  for (const Atom* a : tree.Children(parent)) {
    if (!text.empty()) text += ' ';
    text += Code(a->type) + " " + std::to_string(a->id);
    if (a->children) {
      text += " { " + Dump(tree, a->offset) + " }";
    } else {
      text += " [";
      char hex[3];
      for (int32_t i = kHeader; i < a->size; i++) {
        snprintf(hex, sizeof hex, "%02x", tree.Bytes()[a->offset + i]);
        text += hex;
      }
      text += "]";
    }
  }
  return text;
}

// --- movies, worlds ---

struct StandInMovie {
  int32_t scale;
};

struct World {
  QTRect bounds;
  QTDrawingProcs* procs;
  uint32_t checksum;
  World* self;  // the pixel map names the world
};

World screen = {{0, 0, 0, 0}, nullptr, 0, &screen};
World* current = &screen;

std::string WorldName(QTPort port) {
  World* w = reinterpret_cast<World*>(port);
  return w == &screen || !w ? "screen" : "world";
}

void Mix(uint32_t n) { current->checksum = current->checksum * 31 + n; }

}  // namespace

// --- test-facing ---

EXPORT const char* EditingLog() { return callLog.c_str(); }
EXPORT void ClearEditingLog() { callLog.clear(); }
EXPORT void FailEditingRoutine(const char* routine, int16_t code) {
  if (routine)
    failures[routine] = code;
  else
    failures.clear();
}
EXPORT int32_t EditingLiveObjects(int32_t kind) { return kind >= 0 && kind < 4 ? live[kind] : 0; }
EXPORT const char* AtomDump(QTHandle container) {
  static std::string text;
  Tree tree(container);
  text = tree.Valid() ? Dump(tree, 0) : "invalid";
  return text.c_str();
}
EXPORT QTMovie EditingNewMovie(int32_t scale) { return reinterpret_cast<QTMovie>(new StandInMovie{scale}); }
EXPORT int32_t EditingMovieTimeScale(QTMovie movie) { return reinterpret_cast<StandInMovie*>(movie)->scale; }
EXPORT void EditingDisposeMovie(QTMovie movie) {
  Log("DisposeMovie");
  delete reinterpret_cast<StandInMovie*>(movie);
}
EXPORT int16_t EditingCloseComponent(QTController) {
  Log("CloseComponent");
  return 0;
}
EXPORT void EditingSetPort(QTPort) { Log("SetPort"); }
EXPORT void EditingGetGWorld(QTPort* port, QTDevice* device) {
  *port = reinterpret_cast<QTPort>(current);
  if (device) *device = nullptr;
}
EXPORT void EditingSetGWorld(QTPort port, QTDevice) {
  current = port ? reinterpret_cast<World*>(port) : &screen;
  Log("SetGWorld %s", WorldName(port).c_str());
}
EXPORT void EditingDisposeGWorld(QTPort port) {
  Log("DisposeGWorld %s", WorldName(port).c_str());
  World* w = reinterpret_cast<World*>(port);
  if (current == w) current = &screen;
  delete w;
  live[kLiveWorlds]--;
}
EXPORT void StdBits(const void*, const QTRect*, const QTRect* destination, int16_t mode, void*) {
  Log("StdBits %s mode 0x%x", Box(destination).c_str(), static_cast<uint16_t>(mode));
  Mix(mode);
}
// Draws a picture: its bytes enter the world's checksum, and its pixels go through the port's
// bits procedure (with dithering asked) or StdBits.
EXPORT void EditingDrawPicture(QTPicture picture, const QTRect* box) {
  Log("DrawPicture %s", Box(box).c_str());
  HandleRecord* record = reinterpret_cast<HandleRecord*>(picture);
  for (int32_t i = 0; i < record->size; i++) Mix(static_cast<uint8_t>(record->data[i]));
  const int16_t mode = 0x40;
  if (current->procs && current->procs->bits)
    current->procs->bits(current, box, box, mode, nullptr);
  else
    StdBits(current, box, box, mode, nullptr);
}

// --- editing ---

EXPORT int16_t CreateMovieFile(const QuickTimeFileRecord* file, uint32_t creator, int16_t script, int32_t flags,
                               int16_t* reference, QTMovie* movie) {
  Log("CreateMovieFile %d %d \"%.*s\" %s %d %d", file->volume, file->parentFolder, file->name[0], file->name + 1,
      Code(creator).c_str(), script, flags);
  if (int16_t code = Failure("CreateMovieFile")) return code;
  *reference = static_cast<int16_t>(nextReference++);
  *movie = EditingNewMovie(600);
  return 0;
}

EXPORT int16_t AddMovieResource(QTMovie, int16_t reference, int16_t* resourceId, const uint8_t* name) {
  Log("AddMovieResource %d %d %d \"%.*s\"", reference, *resourceId, name[0], name[0], name + 1);
  return Failure("AddMovieResource");
}

EXPORT void FlattenMovie(QTMovie, int32_t flags, const QuickTimeFileRecord* file, uint32_t creator, int16_t script,
                         int32_t fileFlags, int16_t* resourceId, const uint8_t* name) {
  Log("FlattenMovie %d \"%.*s\" %s %d %d %d %d \"%.*s\"", flags, file->name[0], file->name + 1, Code(creator).c_str(),
      script, fileFlags, *resourceId, name[0], name[0], name + 1);
  Failure("FlattenMovie");
}

EXPORT int16_t GetMoviesError() { return moviesError; }

EXPORT QTTrack NewMovieTrack(QTMovie, int32_t width, int32_t height, int16_t volume) {
  Log("NewMovieTrack 0x%08X 0x%08X %d", width, height, volume);
  static int tracks;
  return Failure("NewMovieTrack") ? nullptr : reinterpret_cast<QTTrack>(&++tracks);
}

EXPORT QTMedia NewTrackMedia(QTTrack, uint32_t type, int32_t timeScale, QTHandle, uint32_t) {
  Log("NewTrackMedia %s %d", Code(type).c_str(), timeScale);
  static int media;
  return Failure("NewTrackMedia") ? nullptr : reinterpret_cast<QTMedia>(&++media);
}

EXPORT int16_t BeginMediaEdits(QTMedia) {
  Log("BeginMediaEdits");
  return Failure("BeginMediaEdits");
}

EXPORT int16_t EndMediaEdits(QTMedia) {
  Log("EndMediaEdits");
  return Failure("EndMediaEdits");
}

EXPORT int16_t InsertMediaIntoTrack(QTTrack, int32_t trackStart, int32_t mediaTime, int32_t mediaDuration,
                                    int32_t rate) {
  Log("InsertMediaIntoTrack %d %d %d 0x%X", trackStart, mediaTime, mediaDuration, rate);
  return Failure("InsertMediaIntoTrack");
}

EXPORT void SetMovieSelection(QTMovie, int32_t start, int32_t duration) {
  Log("SetMovieSelection %d %d", start, duration);
  Failure("SetMovieSelection");
}

EXPORT int16_t AddMovieSelection(QTMovie movie, QTMovie source) {
  Log("AddMovieSelection %s", movie == source ? "itself" : "other");
  return Failure("AddMovieSelection");
}

EXPORT int16_t InsertMovieSegment(QTMovie, QTMovie, int32_t sourceStart, int32_t sourceDuration,
                                  int32_t destinationStart) {
  Log("InsertMovieSegment %d %d %d", sourceStart, sourceDuration, destinationStart);
  return Failure("InsertMovieSegment");
}

// --- memory ---

EXPORT QTHandle NewHandleClear(int32_t size) { return Failure("NewHandleClear") ? nullptr : MakeHandle(nullptr, size); }

EXPORT void DisposeHandle(QTHandle h) {
  if (!h) return;
  GuardedFree(RecordOf(h)->data, RecordOf(h)->size);
  delete RecordOf(h);
  live[kLiveHandles]--;
}

EXPORT int32_t GetHandleSize(QTHandle h) { return h ? RecordOf(h)->size : 0; }

EXPORT int16_t MemError() { return memError; }

EXPORT int16_t PtrToHand(const void* bytes, QTHandle* h, int32_t size) {
  if (int16_t code = Failure("PtrToHand")) return memError = code;
  *h = MakeHandle(bytes, size);
  return memError;
}

EXPORT int16_t PtrAndHand(const void* bytes, QTHandle to, int32_t size) {
  if (int16_t code = Failure("PtrAndHand")) return memError = code;
  const int32_t old = RecordOf(to)->size;
  if (size < 0 || !Resize(to, old + size)) return memError = kNoMemory;
  memcpy(*to + old, bytes, size);
  return memError = 0;
}

EXPORT int16_t HandAndHand(QTHandle from, QTHandle to) {
  return PtrAndHand(*from, to, RecordOf(from)->size);
}

EXPORT char* NewPtr(int32_t size) {
  const int16_t failure = Failure("NewPtr");
  char* p = failure ? nullptr : GuardedAlloc(size);
  memError = p ? 0 : failure ? failure : kNoMemory;
  if (p) {
    pointers[p] = size;
    live[kLivePointers]++;
  }
  return p;
}

EXPORT void DisposePtr(char* p) {
  auto found = pointers.find(p);
  if (found == pointers.end()) return;
  GuardedFree(p, found->second);
  pointers.erase(found);
  live[kLivePointers]--;
}

// --- atom containers ---

EXPORT int16_t QTNewAtomContainer(QTHandle* container) {
  if (int16_t code = Failure("QTNewAtomContainer")) return code;
  uint8_t root[kHeader] = {};
  WriteBig32(root, kHeader);
  *container = MakeHandle(root, kHeader);
  return *container ? 0 : kNoMemory;
}

EXPORT int16_t QTDisposeAtomContainer(QTHandle container) {
  Log("QTDisposeAtomContainer");
  if (int16_t code = Failure("QTDisposeAtomContainer")) return code;
  DisposeHandle(container);
  return 0;
}

EXPORT QTAtom QTFindChildByIndex(QTHandle container, QTAtom parent, uint32_t type, int16_t index, int32_t* id) {
  Tree tree(container);
  int16_t n = 0;
  for (const Atom* a : tree.Children(parent))
    if (a->type == type && ++n == index) {
      if (id) *id = static_cast<int32_t>(a->id);
      return a->offset;
    }
  return 0;
}

EXPORT QTAtom QTFindChildByID(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t* index) {
  Tree tree(container);
  int16_t n = 0;
  for (const Atom* a : tree.Children(parent))
    if (a->type == type) {
      n++;
      if (a->id == static_cast<uint32_t>(id)) {
        if (index) *index = n;
        return a->offset;
      }
    }
  return 0;
}

EXPORT int16_t QTSetAtomData(QTHandle container, QTAtom atom, int32_t size, const void* data) {
  Tree tree(container);
  const Atom* a = tree.Find(atom);
  Log("QTSetAtomData %s %d", Code(a ? a->type : 0).c_str(), size);
  if (int16_t code = Failure("QTSetAtomData")) return code;
  if (!tree.Valid()) return kBadContainer;
  if (!a || a->parent < 0) return kNoSuchAtom;
  if (a->children || size < 0) return kAtomHasData;
  const int32_t offset = a->offset, delta = size - (a->size - kHeader);
  if (delta != 0 && !Splice(container, tree, atom, offset + a->size + std::min(delta, 0), delta)) return kNoMemory;
  memcpy(*container + offset + kHeader, data, size);
  return 0;
}

EXPORT int16_t QTInsertChild(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t, int32_t size,
                             const void* data, QTAtom* atom) {
  Log("QTInsertChild %s %d %d", Code(type).c_str(), id, size);
  if (int16_t code = Failure("QTInsertChild")) return code;
  Tree tree(container);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  if (!p->children && p->size > kHeader) return kAtomHasData;
  for (const Atom* child : tree.Children(parent))
    if (child->type == type && child->id == static_cast<uint32_t>(id)) return kDuplicateAtom;
  if (size < 0 || size > kMaxBlock) return kNoMemory;
  const int32_t at = p->offset + p->size, children = p->children;
  if (!Splice(container, tree, parent, at, kHeader + size)) return kNoMemory;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(*container) + at;
  WriteBig32(bytes, kHeader + size);
  WriteBig32(bytes + 4, type);
  WriteBig32(bytes + 8, static_cast<uint32_t>(id));
  if (size) memcpy(bytes + kHeader, data, size);
  SetChildCount(container, parent, children + 1);
  if (atom) *atom = at;
  return 0;
}

EXPORT int16_t QTInsertChildren(QTHandle container, QTAtom parent, QTHandle children) {
  Log("QTInsertChildren");
  if (int16_t code = Failure("QTInsertChildren")) return code;
  Tree tree(container), source(children);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid() || !source.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  if (!p->children && p->size > kHeader) return kAtomHasData;
  const Atom* root = source.Find(0);
  const std::string body(*children + kHeader, *children + root->size);
  const int32_t at = p->offset + p->size, count = p->children + root->children;
  if (!Splice(container, tree, parent, at, static_cast<int32_t>(body.size()))) return kNoMemory;
  memcpy(*container + at, body.data(), body.size());
  SetChildCount(container, parent, count);
  return 0;
}

EXPORT int16_t QTRemoveChildren(QTHandle container, QTAtom parent) {
  Log("QTRemoveChildren");
  if (int16_t code = Failure("QTRemoveChildren")) return code;
  Tree tree(container);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  if (!p->children) return 0;
  const int32_t at = p->offset + kHeader, delta = p->size - kHeader;
  if (!Splice(container, tree, parent, at, -delta)) return kNoMemory;
  SetChildCount(container, parent, 0);
  return 0;
}

EXPORT void SetIdentityMatrix(QTMatrix* matrix) {
  memset(matrix, 0, sizeof *matrix);
  matrix->element[0][0] = matrix->element[1][1] = 0x10000;
  matrix->element[2][2] = 0x40000000;
}

EXPORT int16_t AddMediaSample(QTMedia, QTHandle data, int32_t offset, int32_t size, int32_t duration,
                              QTHandle description, int32_t samples, int16_t flags, int32_t* sampleTime) {
  bool zero = true;
  for (int32_t i = 0; i < GetHandleSize(description); i++) zero = zero && (*description)[i] == 0;
  Log("AddMediaSample %d %d (%s) %d description %d%s %d %d%s", offset, size,
      size == GetHandleSize(data) ? "whole" : "part", duration, GetHandleSize(description), zero ? " zero" : "",
      samples, flags, sampleTime ? " time" : "");
  return Failure("AddMediaSample");
}

// --- worlds and compression ---

EXPORT int16_t QTNewGWorld(QTPort* world, int32_t depth, const QTRect* bounds, void*, QTDevice, int32_t flags) {
  Log("QTNewGWorld %d %s %d", depth, Box(bounds).c_str(), flags);
  if (int16_t code = Failure("QTNewGWorld")) return code;
  if (bounds->bottom <= bounds->top || bounds->right <= bounds->left) return -50;
  World* w = new World{*bounds, nullptr, 0, nullptr};
  w->self = w;
  live[kLiveWorlds]++;
  *world = reinterpret_cast<QTPort>(w);
  return 0;
}

EXPORT QTPixMap GetGWorldPixMap(QTPort world) {
  return reinterpret_cast<QTPixMap>(&reinterpret_cast<World*>(world)->self);
}

EXPORT uint8_t LockPixels(QTPixMap) {
  Log("LockPixels");
  return 1;
}

EXPORT void ClipRect(const QTRect* box) { Log("ClipRect %s", Box(box).c_str()); }
EXPORT void PaintRect(const QTRect* box) {
  Log("PaintRect %s", Box(box).c_str());
  Mix(1);
}
EXPORT void RGBForeColor(const QTRGBColor* c) {
  Log("RGBForeColor %04X %04X %04X", c->red, c->green, c->blue);
  Mix(c->red ^ c->green << 3 ^ c->blue << 7);
}
EXPORT void RGBBackColor(const QTRGBColor* c) { Log("RGBBackColor %04X %04X %04X", c->red, c->green, c->blue); }
EXPORT void SetStdCProcs(QTDrawingProcs* procs) { memset(procs, 0, sizeof *procs); }
EXPORT void SetPortGrafProcs(QTPort port, QTDrawingProcs* procs) { reinterpret_cast<World*>(port)->procs = procs; }

EXPORT int16_t CompressSequenceBegin(int32_t* sequence, QTPixMap, QTPixMap, const QTRect* box, const QTRect*,
                                     int16_t depth, uint32_t codecType, void*, int32_t spatialQuality,
                                     int32_t temporalQuality, int32_t keyFrameRate, void*, int16_t flags,
                                     QTHandle description) {
  Log("CompressSequenceBegin %s %d %s %d %d %d %d", Box(box).c_str(), depth, Code(codecType).c_str(), spatialQuality,
      temporalQuality, keyFrameRate, flags);
  if (int16_t code = Failure("CompressSequenceBegin")) return code;
  if (GetHandleSize(description) < 86) return -50;
  uint8_t* d = reinterpret_cast<uint8_t*>(*description);
  auto native32 = [&](int offset, uint32_t n) { memcpy(d + offset, &n, 4); };
  auto native16 = [&](int offset, uint16_t n) { memcpy(d + offset, &n, 2); };
  native32(0, 86);
  native32(4, codecType);
  native16(14, 1);
  native32(20, 0x6B767274);  // vendor
  native32(28, static_cast<uint32_t>(spatialQuality));
  native16(32, static_cast<uint16_t>(box->right - box->left));
  native16(34, static_cast<uint16_t>(box->bottom - box->top));
  native32(36, 72 << 16);
  native32(40, 72 << 16);
  native16(48, 1);
  memcpy(d + 50, "\x03rle", 4);
  native16(82, static_cast<uint16_t>(depth));
  native16(84, 0xFFFF);
  *sequence = nextSequence++;
  live[kLiveSequences]++;
  return 0;
}

EXPORT int16_t GetCSequenceMaxCompressionSize(int32_t, QTPixMap source, int32_t* size) {
  const QTRect& b = (*reinterpret_cast<World**>(source))->bounds;
  const int64_t bytes = int64_t{b.right - b.left} * (b.bottom - b.top) * 2 + 64;
  if (int16_t code = Failure("GetCSequenceMaxCompressionSize")) return code;
  *size = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
  return 0;
}

// A frame: "rle", its flags and the world's checksum, 8 bytes.
EXPORT int16_t CompressSequenceFrame(int32_t, QTPixMap source, const QTRect* box, int16_t flags, char* data,
                                     int32_t* dataSize, uint8_t*, void*) {
  Log("CompressSequenceFrame %s %d", Box(box).c_str(), flags);
  if (int16_t code = Failure("CompressSequenceFrame")) return code;
  const World* w = *reinterpret_cast<World**>(source);
  memcpy(data, "rle", 3);
  data[3] = static_cast<char>(flags);
  WriteBig32(reinterpret_cast<uint8_t*>(data + 4), w->checksum);
  *dataSize = 8;
  return 0;
}

EXPORT int16_t CDSequenceEnd(int32_t) {
  Log("CDSequenceEnd");
  live[kLiveSequences]--;
  return Failure("CDSequenceEnd");
}
