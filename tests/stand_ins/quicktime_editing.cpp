// The building routines of the stand-in of QuickTime's library for the tests: movie files, tracks,
// media and edits record their arguments in the log; atom containers in a byte layout of its own;
// image worlds and an 'rle ' compressor whose output is deterministic (the model is
// quicktime_stand_in.h). Its handles and pointers end where a page no access is allowed to begins.
// Any routine can be made to fail with a given code.
//
// Atom layout, big-endian: size (32 bits, the whole atom), type (32), id (32), child count (16),
// 2 zero bytes, then either the children or the data. A container is a root atom (type 0, id 0)
// at offset 0 filling its handle; an atom is named by its offset.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/byte_order.h"
#include "tests/stand_ins/quicktime_stand_in.h"

using namespace qt_stand_in;

namespace {

// Imitates QuickTime's movie building calls with logged arguments and small in-memory objects
// whose results a test can predict. Track, media and edit calls do little beyond logging, while
// atom containers hold real bytes: the find, set, insert and remove routines parse the handle into
// a Tree, and the changing ones then move bytes with Splice. An atom's offset is its name, so a
// change that shifts bytes makes the offsets of later atoms stale. Drawing calls feed a checksum
// through Mix, and CompressSequenceFrame writes a world's checksum into the frame. Failure is
// asked by name for an injected code, and the live counts show what was not released.
constexpr int16_t kNoMemory = -108;
constexpr int16_t kBadContainer = -2006;
constexpr int16_t kNoSuchAtom = -2010;
constexpr int16_t kDuplicateAtom = -2011;
constexpr int16_t kAtomHasData = -2012;
// Bytes before an atom's children or data: 4 + 4 + 4 + 2 + 2 = 16, so an empty atom has size 16.
constexpr int32_t kHeader = 16;
// The most data QTInsertChild takes for one atom, 16 x 1048576 = 16777216 bytes. The limit also
// keeps the header-plus-data sum far from overflow.
constexpr int32_t kMaxBlock = 16 << 20;
// Bounds the recursion of Tree::Walk. The root is at depth 0, so atoms down to depth 32 are
// accepted and one at depth 33 makes the container invalid.
constexpr int kMaxDepth = 32;

// Both go up by one on each successful call and are not taken back when a file or sequence ends,
// so a number is not soon reused.
int32_t nextReference = 1, nextSequence = 1;

// The size of each block NewPtr gave out, kept because GuardedFree needs it and DisposePtr
// receives the pointer alone.
std::map<char*, int32_t> pointers;

// --- atoms ---

struct Atom {
  // The size counts the header as well, and the parent is an offset too, -1 for the root.
  int32_t offset, size, parent;
  uint32_t type, id;
  // Direct children only. Zero means that whatever follows the header is data.
  int children;
};

// Every atom of a container, parents before their children; empty when it does not hold together.
class Tree {
 public:
  // A null handle, or one without a block, gives a tree with no atoms, which Valid reports as
  // false.
  explicit Tree(QTHandle h) : bytes_(h ? reinterpret_cast<uint8_t*>(*h) : nullptr), size_(h ? HandleSize(h) : 0) {
    // Walk adds atoms as it goes, so a failure deep inside leaves some behind. Clearing them makes
    // a broken container answer no lookups at all.
    if (bytes_ && !Walk(0, size_, -1, 0)) atoms_.clear();
  }
  bool Valid() const { return !atoms_.empty(); }
  // The pointer stays good as long as the tree lives, since the atoms do not change after
  // construction. It describes the container as it was parsed, even after a Splice.
  const Atom* Find(int32_t offset) const {
    for (const Atom& a : atoms_)
      if (a.offset == offset) return &a;
    return nullptr;
  }
  // Atoms come back in container order, because Walk stores them in the order of their bytes. The
  // index lookups count on that.
  std::vector<const Atom*> Children(int32_t parent) const {
    std::vector<const Atom*> found;
    for (const Atom& a : atoms_)
      if (a.parent == parent) found.push_back(&a);
    return found;
  }
  // Points into the handle's block as it was at parsing, so it must not be read after the handle
  // is resized.
  const uint8_t* Bytes() const { return bytes_; }

 private:
  // Parses the atom at the offset and then its children, none of which may reach past `end`. The
  // caller passes the end of the enclosing atom, so a child cannot claim its parent's neighbours.
  bool Walk(int32_t offset, int32_t end, int32_t parent, int depth) {
    if (depth > kMaxDepth || end - offset < kHeader) return false;
    const uint8_t* p = bytes_ + offset;
    Atom a{offset, static_cast<int32_t>(ReadBig32(p)), parent, ReadBig32(p + 4), ReadBig32(p + 8), ReadBig16(p + 12)};
    // The root must fill the handle exactly, while other atoms may end early because siblings can
    // follow. A stored size of 0x80000000 or more turns negative in the cast and fails the first
    // test.
    if (a.size < kHeader || a.size > end - offset || (parent < 0 && a.size != end - offset)) return false;
    atoms_.push_back(a);
    int32_t position = offset + kHeader;
    for (int i = 0; i < a.children; i++) {
      if (!Walk(position, offset + a.size, offset, depth + 1)) return false;
      // The child's size was checked by the Walk just above, so this read is in range and the step
      // is at least 16 bytes.
      position += static_cast<int32_t>(ReadBig32(bytes_ + position));
    }
    // Children must fill their parent exactly. A parent at 16 of size 56 with children of 20 and
    // 20 ends at 16 + 16 + 40 = 72, which matches 16 + 56. A childless atom may have any length of
    // data.
    return a.children == 0 || position == offset + a.size;
  }

  const uint8_t* bytes_;
  int32_t size_;
  std::vector<Atom> atoms_;
};

// Grows or shrinks the bytes at `at` by delta (inserting zero bytes or removing), and the sizes of
// the atom and all its ancestors with them.
bool Splice(QTHandle h, const Tree& tree, int32_t atom, int32_t at, int32_t delta) {
  // The tree must have been parsed from this handle just before, since the old sizes are taken
  // from it. Atoms whose size changes start before `at`, so their offsets still hold after the
  // move.
  const int32_t old = HandleSize(h);
  if (delta > 0 && !ResizeHandle(h, old + delta)) return false;
  // Read again after the resize, which may have moved the block.
  char* data = *h;
  if (delta > 0) {
    memmove(data + at + delta, data + at, old - at);
    memset(data + at, 0, delta);
  } else {
    // When shrinking, the tail moves down before the resize, which would otherwise cut it off.
    // With 50 bytes, at = 36 and delta = -6, the 8 bytes from 42 go to 36 and the size becomes 44.
    memmove(data + at, data + at - delta, old - at + delta);
    ResizeHandle(h, old + delta);
    data = *h;
  }
  // Climbs from the atom to the root by parent offset. An ancestor left at its old size would no
  // longer be filled by its children, and the next parse would reject the container.
  for (const Atom* a = tree.Find(atom); a; a = a->parent < 0 ? nullptr : tree.Find(a->parent))
    WriteBig32(reinterpret_cast<uint8_t*>(data + a->offset), a->size + delta);
  return true;
}

// Splice adjusts sizes but not counts, so the routines that add or remove children call this
// afterwards. The count sits at byte 12 and is cut to 16 bits.
void SetChildCount(QTHandle h, int32_t atom, int count) {
  WriteBig16(reinterpret_cast<uint8_t*>(*h) + atom + 12, static_cast<uint16_t>(count));
}

// Writes the children of `parent`, not the parent itself, so AtomDump passes 0 and the root does
// not appear in the text.
std::string Dump(const Tree& tree, int32_t parent) {
  std::string text;
  for (const Atom* a : tree.Children(parent)) {
    if (!text.empty()) text += ' ';
    text += Code(a->type) + " " + std::to_string(a->id);
    if (a->children) {
      text += " { " + Dump(tree, a->offset) + " }";
    } else {
      text += " [";
      // Two digits and the NUL.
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

}  // namespace

// --- test-facing ---

QT_EXPORT const char* AtomDump(QTHandle container) {
  // Static so that the returned pointer outlives the call. The next AtomDump overwrites the text,
  // so a caller comparing two containers must copy the first.
  static std::string text;
  Tree tree(container);
  text = tree.Valid() ? Dump(tree, 0) : "invalid";
  return text.c_str();
}

// --- editing ---

QT_EXPORT int16_t CreateMovieFile(const QuickTimeFileRecord* file, uint32_t creator, int16_t script, int32_t flags,
                               int16_t* reference, QTMovie* movie) {
  // Names are Pascal strings, with the length in the first byte, so the log prints them with an
  // explicit precision and needs no NUL.
  LogFormat("CreateMovieFile %d %d \"%.*s\" %s %d %d", file->volume, file->parentFolder, file->name[0], file->name + 1,
      Code(creator).c_str(), script, flags);
  // Logging comes before the failure check, so a call made to fail still shows in the log. On
  // failure neither output is written.
  if (int16_t code = Failure("CreateMovieFile")) return code;
  *reference = static_cast<int16_t>(nextReference++);
  *movie = reinterpret_cast<QTMovie>(new Movie);
  return 0;
}

QT_EXPORT int16_t AddMovieResource(QTMovie, int16_t reference, int16_t* resourceId, const uint8_t* name) {
  LogFormat("AddMovieResource %d %d %d \"%.*s\"", reference, *resourceId, name[0], name[0], name + 1);
  return Failure("AddMovieResource");
}

QT_EXPORT void FlattenMovie(QTMovie, int32_t flags, const QuickTimeFileRecord* file, uint32_t creator, int16_t script,
                         int32_t fileFlags, int16_t* resourceId, const uint8_t* name) {
  LogFormat("FlattenMovie %d \"%.*s\" %s %d %d %d %d \"%.*s\"", flags, file->name[0], file->name + 1, Code(creator).c_str(),
      script, fileFlags, *resourceId, name[0], name[0], name + 1);
  // There is no result to carry the code, so a caller learns of the failure from GetMoviesError.
  Failure("FlattenMovie");
}

QT_EXPORT int16_t GetMoviesError() { return moviesError; }

// A new track is enabled and of no type until its media is made; the media is the track.
QT_EXPORT QTTrack NewMovieTrack(QTMovie movie, int32_t width, int32_t height, int16_t volume) {
  LogFormat("NewMovieTrack 0x%08X 0x%08X %d", width, height, volume);
  if (Failure("NewMovieTrack")) return nullptr;
  // Tracks are held in a deque, where adding at the end leaves earlier elements in place. Track
  // pointers handed out before therefore stay valid, which a vector would not ensure.
  MovieOf(movie)->tracks.push_back({0, 1});
  return reinterpret_cast<QTTrack>(&MovieOf(movie)->tracks.back());
}

QT_EXPORT QTMedia NewTrackMedia(QTTrack track, uint32_t type, int32_t timeScale, QTHandle, uint32_t) {
  LogFormat("NewTrackMedia %s %d", Code(type).c_str(), timeScale);
  if (Failure("NewTrackMedia")) return nullptr;
  // Fills in the type NewMovieTrack left at 0. When the routine is made to fail, the track stays
  // without a type.
  reinterpret_cast<Track*>(track)->type = type;
  return reinterpret_cast<QTMedia>(track);
}

QT_EXPORT int16_t BeginMediaEdits(QTMedia) {
  LogFormat("BeginMediaEdits");
  return Failure("BeginMediaEdits");
}

QT_EXPORT int16_t EndMediaEdits(QTMedia) {
  LogFormat("EndMediaEdits");
  return Failure("EndMediaEdits");
}

QT_EXPORT int16_t InsertMediaIntoTrack(QTTrack, int32_t trackStart, int32_t mediaTime, int32_t mediaDuration,
                                    int32_t rate) {
  LogFormat("InsertMediaIntoTrack %d %d %d 0x%X", trackStart, mediaTime, mediaDuration, rate);
  return Failure("InsertMediaIntoTrack");
}

QT_EXPORT void SetMovieSelection(QTMovie, int32_t start, int32_t duration) {
  LogFormat("SetMovieSelection %d %d", start, duration);
  Failure("SetMovieSelection");
}

QT_EXPORT int16_t AddMovieSelection(QTMovie movie, QTMovie source) {
  // Logs whether the movie is appended to itself, since pointer values would differ from run to
  // run.
  LogFormat("AddMovieSelection %s", movie == source ? "itself" : "other");
  return Failure("AddMovieSelection");
}

QT_EXPORT int16_t InsertMovieSegment(QTMovie, QTMovie, int32_t sourceStart, int32_t sourceDuration,
                                  int32_t destinationStart) {
  LogFormat("InsertMovieSegment %d %d %d", sourceStart, sourceDuration, destinationStart);
  return Failure("InsertMovieSegment");
}

// --- memory ---

QT_EXPORT QTHandle NewHandleClear(int32_t size) { return Failure("NewHandleClear") ? nullptr : MakeHandle(nullptr, size); }

QT_EXPORT void DisposeHandle(QTHandle h) { FreeHandle(h); }

QT_EXPORT int32_t GetHandleSize(QTHandle h) { return h ? HandleSize(h) : 0; }

QT_EXPORT int16_t MemError() { return memError; }

QT_EXPORT int16_t PtrToHand(const void* bytes, QTHandle* h, int32_t size) {
  // Sets memError as well as returning the code, so a caller that checks through MemError sees the
  // same failure.
  if (int16_t code = Failure("PtrToHand")) return memError = code;
  *h = MakeHandle(bytes, size);
  return memError;
}

QT_EXPORT int16_t PtrAndHand(const void* bytes, QTHandle to, int32_t size) {
  if (int16_t code = Failure("PtrAndHand")) return memError = code;
  // The old size is taken before the resize, because it is where the new bytes begin: appending 4
  // bytes to a handle of 10 writes at 10 to 13.
  const int32_t old = HandleSize(to);
  if (size < 0 || !ResizeHandle(to, old + size)) return memError = kNoMemory;
  memcpy(*to + old, bytes, size);
  return memError = 0;
}

// Failures are looked up under the name PtrAndHand, so making that routine fail makes this one
// fail too.
QT_EXPORT int16_t HandAndHand(QTHandle from, QTHandle to) {
  return PtrAndHand(*from, to, HandleSize(from));
}

QT_EXPORT char* NewPtr(int32_t size) {
  const int16_t failure = Failure("NewPtr");
  char* p = failure ? nullptr : GuardedAlloc(size);
  // An injected code wins over the out-of-memory code, and success resets the error to 0.
  memError = p ? 0 : failure ? failure : kNoMemory;
  if (p) {
    pointers[p] = size;
    live[kLivePointers]++;
  }
  return p;
}

QT_EXPORT void DisposePtr(char* p) {
  auto found = pointers.find(p);
  // Null, an unknown pointer and one already released are ignored, and the live count stays as it
  // was.
  if (found == pointers.end()) return;
  GuardedFree(p, found->second);
  pointers.erase(found);
  live[kLivePointers]--;
}

// --- atom containers ---

QT_EXPORT int16_t QTNewAtomContainer(QTHandle* container) {
  if (int16_t code = Failure("QTNewAtomContainer")) return code;
  // Type, id and child count are all zero in a root, so the size is the one field to write.
  uint8_t root[kHeader] = {};
  WriteBig32(root, kHeader);
  *container = MakeHandle(root, kHeader);
  return *container ? 0 : kNoMemory;
}

QT_EXPORT int16_t QTDisposeAtomContainer(QTHandle container) {
  LogFormat("QTDisposeAtomContainer");
  // A failure leaves the handle allocated and still counted as live.
  if (int16_t code = Failure("QTDisposeAtomContainer")) return code;
  DisposeHandle(container);
  return 0;
}

// The index counts from 1 among the children of the given type, skipping others: for types A, B,
// A, index 2 of A is the third child. Zero means not found and cannot be mistaken for a child, as
// offset 0 is the root.
QT_EXPORT QTAtom QTFindChildByIndex(QTHandle container, QTAtom parent, uint32_t type, int16_t index, int32_t* id) {
  Tree tree(container);
  int16_t n = 0;
  for (const Atom* a : tree.Children(parent))
    if (a->type == type && ++n == index) {
      if (id) *id = static_cast<int32_t>(a->id);
      return a->offset;
    }
  return 0;
}

QT_EXPORT QTAtom QTFindChildByID(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t* index) {
  Tree tree(container);
  int16_t n = 0;
  for (const Atom* a : tree.Children(parent))
    if (a->type == type) {
      // Counts siblings of the same type only, so the index given back is one QTFindChildByIndex
      // accepts for that type.
      n++;
      if (a->id == static_cast<uint32_t>(id)) {
        if (index) *index = n;
        return a->offset;
      }
    }
  return 0;
}

QT_EXPORT int16_t QTSetAtomData(QTHandle container, QTAtom atom, int32_t size, const void* data) {
  Tree tree(container);
  const Atom* a = tree.Find(atom);
  LogFormat("QTSetAtomData %s %d", Code(a ? a->type : 0).c_str(), size);
  if (int16_t code = Failure("QTSetAtomData")) return code;
  if (!tree.Valid()) return kBadContainer;
  // The root has no parent and is refused, so a container's top level can receive children but no
  // data.
  if (!a || a->parent < 0) return kNoSuchAtom;
  if (a->children || size < 0) return kAtomHasData;
  // The offset is needed after the splice. From 10 data bytes to 4, delta is 4 - (26 - 16) = -6.
  const int32_t offset = a->offset, delta = size - (a->size - kHeader);
  // Bytes are added or cut at the end of the atom. For an atom at 16 of size 26 and delta -6, the
  // cut starts at 16 + 26 - 6 = 36, and growth would start at 42. Equal sizes skip the move and
  // just overwrite the data.
  if (delta != 0 && !Splice(container, tree, atom, offset + a->size + std::min(delta, 0), delta)) return kNoMemory;
  memcpy(*container + offset + kHeader, data, size);
  return 0;
}

QT_EXPORT int16_t QTInsertChild(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t, int32_t size,
                             const void* data, QTAtom* atom) {
  LogFormat("QTInsertChild %s %d %d", Code(type).c_str(), id, size);
  if (int16_t code = Failure("QTInsertChild")) return code;
  Tree tree(container);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  // Data and children use the same space after the header, so an atom that already holds data
  // cannot take a child.
  if (!p->children && p->size > kHeader) return kAtomHasData;
  for (const Atom* child : tree.Children(parent))
    if (child->type == type && child->id == static_cast<uint32_t>(id)) return kDuplicateAtom;
  if (size < 0 || size > kMaxBlock) return kNoMemory;
  // The new child goes after the last one, as the index argument is ignored. In an empty parent at
  // 16 of size 16, a child with 4 data bytes lands at 32, and the parent and its ancestors grow by
  // 20.
  const int32_t at = p->offset + p->size, children = p->children;
  if (!Splice(container, tree, parent, at, kHeader + size)) return kNoMemory;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(*container) + at;
  // Splice zeroed the gap, so the child count and the two spare bytes of the new header are
  // already right.
  WriteBig32(bytes, kHeader + size);
  WriteBig32(bytes + 4, type);
  WriteBig32(bytes + 8, static_cast<uint32_t>(id));
  if (size) memcpy(bytes + kHeader, data, size);
  SetChildCount(container, parent, children + 1);
  if (atom) *atom = at;
  return 0;
}

QT_EXPORT int16_t QTInsertChildren(QTHandle container, QTAtom parent, QTHandle children) {
  LogFormat("QTInsertChildren");
  if (int16_t code = Failure("QTInsertChildren")) return code;
  Tree tree(container), source(children);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid() || !source.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  if (!p->children && p->size > kHeader) return kAtomHasData;
  const Atom* root = source.Find(0);
  // Atoms store sizes and no offsets, so the children can be copied as they are, without the
  // source's root header. The copy is made before the splice, which may move the block when both
  // handles are the same.
  const std::string body(*children + kHeader, *children + root->size);
  const int32_t at = p->offset + p->size, count = p->children + root->children;
  if (!Splice(container, tree, parent, at, static_cast<int32_t>(body.size()))) return kNoMemory;
  memcpy(*container + at, body.data(), body.size());
  SetChildCount(container, parent, count);
  return 0;
}

QT_EXPORT int16_t QTRemoveChildren(QTHandle container, QTAtom parent) {
  LogFormat("QTRemoveChildren");
  if (int16_t code = Failure("QTRemoveChildren")) return code;
  Tree tree(container);
  const Atom* p = tree.Find(parent);
  if (!tree.Valid()) return kBadContainer;
  if (!p) return kNoSuchAtom;
  // An atom without children is a success and keeps any data it has.
  if (!p->children) return 0;
  // Everything after the header goes, nested atoms included, leaving an empty atom of size 16 that
  // may take either data or children.
  const int32_t at = p->offset + kHeader, delta = p->size - kHeader;
  if (!Splice(container, tree, parent, at, -delta)) return kNoMemory;
  SetChildCount(container, parent, 0);
  return 0;
}

QT_EXPORT void SetIdentityMatrix(QTMatrix* matrix) {
  memset(matrix, 0, sizeof *matrix);
  // 0x10000 is 1.0 in 16.16 fixed point, and the corner's 0x40000000 is 1.0 in 2.30.
  matrix->element[0][0] = matrix->element[1][1] = 0x10000;
  matrix->element[2][2] = 0x40000000;
}

QT_EXPORT int16_t AddMediaSample(QTMedia, QTHandle data, int32_t offset, int32_t size, int32_t duration,
                              QTHandle description, int32_t samples, int16_t flags, int32_t* sampleTime) {
  bool zero = true;
  // Notes whether the description is all zero bytes, as a fresh NewHandleClear handle would be. An
  // empty or null one counts as zero too, since the loop does not run.
  for (int32_t i = 0; i < GetHandleSize(description); i++) zero = zero && (*description)[i] == 0;
  LogFormat("AddMediaSample %d %d (%s) %d description %d%s %d %d%s", offset, size,
      size == GetHandleSize(data) ? "whole" : "part", duration, GetHandleSize(description), zero ? " zero" : "",
      samples, flags, sampleTime ? " time" : "");
  return Failure("AddMediaSample");
}

// --- worlds and compression ---

QT_EXPORT int16_t QTNewGWorld(QTPort* world, int32_t depth, const QTRect* bounds, void*, QTDevice, int32_t flags) {
  LogFormat("QTNewGWorld %d %s %d", depth, Box(bounds).c_str(), flags);
  if (int16_t code = Failure("QTNewGWorld")) return code;
  // Empty or inverted bounds are refused before anything is allocated, so the live count is
  // untouched.
  if (bounds->bottom <= bounds->top || bounds->right <= bounds->left) return -50;
  Port* port = new Port;
  port->bounds = *bounds;
  live[kLiveWorlds]++;
  *world = reinterpret_cast<QTPort>(port);
  return 0;
}

QT_EXPORT QTPixMap GetGWorldPixMap(QTPort world) {
  // A pixel map is a pointer to a pointer. The address of the port's own `self` serves, and the
  // compression routines get back to the port by dereferencing it once.
  return reinterpret_cast<QTPixMap>(&PortOf(world)->self);
}

QT_EXPORT uint8_t LockPixels(QTPixMap) {
  LogFormat("LockPixels");
  return 1;
}

QT_EXPORT void ClipRect(const QTRect* box) { LogFormat("ClipRect %s", Box(box).c_str()); }
QT_EXPORT void PaintRect(const QTRect* box) {
  LogFormat("PaintRect %s", Box(box).c_str());
  Mix(1);
}
QT_EXPORT void RGBForeColor(const QTRGBColor* c) {
  LogFormat("RGBForeColor %04X %04X %04X", c->red, c->green, c->blue);
  // The shifts keep the channels apart, so swapping two colours changes the value mixed in: red 1
  // gives 1, green 1 gives 8 and blue 1 gives 128.
  Mix(c->red ^ c->green << 3 ^ c->blue << 7);
}
// Logged without mixing, so the background colour does not alter a frame.
QT_EXPORT void RGBBackColor(const QTRGBColor* c) { LogFormat("RGBBackColor %04X %04X %04X", c->red, c->green, c->blue); }
// Leaves every procedure null. DrawPicture takes a null bits procedure to mean StdBits, so a
// caller replaces just the ones it wants.
QT_EXPORT void SetStdCProcs(QTDrawingProcs* procs) { memset(procs, 0, sizeof *procs); }
QT_EXPORT void StdBits(const void*, const QTRect*, const QTRect* destination, int16_t mode, void*) {
  LogFormat("StdBits %s mode 0x%x", Box(destination).c_str(), static_cast<uint16_t>(mode));
  Mix(mode);
}
// Draws a picture. A world over a bitmap's device context (a movie view's cache) is filled with the
// picture's colour: GetMoviePict's pictures hold their movie's. Into any other port the picture's
// bytes enter the checksum, and its pixels go through the port's bits procedure (with dithering
// asked) or StdBits.
QT_EXPORT void DrawPicture(QTPicture picture, const QTRect* box) {
  LogFormat("DrawPicture %s", Box(box).c_str());
  QTHandle h = reinterpret_cast<QTHandle>(picture);
  if (currentPort->dc) {
    COLORREF colour = 0;
    // A picture of fewer than four bytes is drawn black instead of being read past its end.
    if (HandleSize(h) >= static_cast<int32_t>(sizeof colour)) memcpy(&colour, *h, sizeof colour);
    FillBox(currentPort->dc, *box, colour);
    return;
  }
  for (int32_t i = 0; i < HandleSize(h); i++) Mix(static_cast<uint8_t>((*h)[i]));
  const int16_t mode = 0x40;
  if (currentPort->procs && currentPort->procs->bits)
    currentPort->procs->bits(currentPort, box, box, mode, nullptr);
  else
    StdBits(currentPort, box, box, mode, nullptr);
}
// The pointer is kept, not the record, so the procedures must outlive any drawing into the port.
// Null goes back to StdBits.
QT_EXPORT void SetPortGrafProcs(QTPort port, QTDrawingProcs* procs) { PortOf(port)->procs = procs; }

QT_EXPORT int16_t CompressSequenceBegin(int32_t* sequence, QTPixMap, QTPixMap, const QTRect* box, const QTRect*,
                                     int16_t depth, uint32_t codecType, void*, int32_t spatialQuality,
                                     int32_t temporalQuality, int32_t keyFrameRate, void*, int16_t flags,
                                     QTHandle description) {
  LogFormat("CompressSequenceBegin %s %d %s %d %d %d %d", Box(box).c_str(), depth, Code(codecType).c_str(), spatialQuality,
      temporalQuality, keyFrameRate, flags);
  if (int16_t code = Failure("CompressSequenceBegin")) return code;
  // The caller supplies a handle of at least 86 bytes. It is not resized here, and bytes not set
  // below keep their contents.
  if (GetHandleSize(description) < 86) return -50;
  uint8_t* d = reinterpret_cast<uint8_t*>(*description);
  // These fields are in the machine's own byte order, unlike atom headers, which are big-endian.
  auto native32 = [&](int offset, uint32_t n) { memcpy(d + offset, &n, 4); };
  auto native16 = [&](int offset, uint16_t n) { memcpy(d + offset, &n, 2); };
  native32(0, 86);
  native32(4, codecType);
  native16(14, 1);
  native32(20, 0x6B767274);  // vendor
  native32(28, static_cast<uint32_t>(spatialQuality));
  native16(32, static_cast<uint16_t>(box->right - box->left));
  native16(34, static_cast<uint16_t>(box->bottom - box->top));
  // 72 in 16.16 fixed point.
  native32(36, 72 << 16);
  native32(40, 72 << 16);
  native16(48, 1);
  // A Pascal string: the length 3, then the three letters.
  memcpy(d + 50, "\x03rle", 4);
  native16(82, static_cast<uint16_t>(depth));
  native16(84, 0xFFFF);
  *sequence = nextSequence++;
  live[kLiveSequences]++;
  return 0;
}

QT_EXPORT int16_t GetCSequenceMaxCompressionSize(int32_t, QTPixMap source, int32_t* size) {
  const QTRect& b = (*reinterpret_cast<Port**>(source))->bounds;
  // Two bytes a pixel and 64 spare: 320 x 240 gives 153664. The 64-bit arithmetic matters for huge
  // bounds, as 32768 x 32768 x 2 already exceeds an int32_t, and the result is then capped. For
  // any world of QTNewGWorld the answer leaves room for the 8-byte frame.
  const int64_t bytes = int64_t{b.right - b.left} * (b.bottom - b.top) * 2 + 64;
  if (int16_t code = Failure("GetCSequenceMaxCompressionSize")) return code;
  *size = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
  return 0;
}

// A frame: "rle", its flags and the world's checksum, 8 bytes.
QT_EXPORT int16_t CompressSequenceFrame(int32_t, QTPixMap source, const QTRect* box, int16_t flags, char* data,
                                     int32_t* dataSize, uint8_t*, void*) {
  LogFormat("CompressSequenceFrame %s %d", Box(box).c_str(), flags);
  if (int16_t code = Failure("CompressSequenceFrame")) return code;
  const Port* w = *reinterpret_cast<Port**>(source);
  memcpy(data, "rle", 3);
  // Keeps the low 8 bits of the flags.
  data[3] = static_cast<char>(flags);
  // The same drawing calls give the same checksum and so the same frame bytes, which lets a test
  // compare frames exactly.
  WriteBig32(reinterpret_cast<uint8_t*>(data + 4), w->checksum);
  *dataSize = 8;
  return 0;
}

QT_EXPORT int16_t CDSequenceEnd(int32_t) {
  LogFormat("CDSequenceEnd");
  // The count falls even when the routine is made to fail, unlike QTDisposeAtomContainer, where a
  // failure keeps the object live.
  live[kLiveSequences]--;
  return Failure("CDSequenceEnd");
}
