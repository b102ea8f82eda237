// Pathnames: language pathnames and Windows path strings, converted lazily, and file-name patterns.
#include "storage/pathname.h"

#include <cstring>
#include <string>

#include "kernel/char_tables.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/send.h"

namespace {

// Turns language pathnames into Windows path strings and back, matches file names against wildcard
// patterns, and offers both to the language as primitives. A Pathname keeps two forms with a valid
// flag each: setting one marks the other stale, and the getter of a stale form rebuilds it. The
// path string comes from a recursive walk over strings, symbols and nested lists, the list from
// splitting at '\'. The name, directory and volume primitives walk the value itself without
// building a path string, but use the same depth check and folder lookup.
constexpr size_t kMaxAlternativePattern = 63;  // characters of a pattern before its first ';'
// Nested lists and logical folders deeper than this are a pathname that holds itself.
constexpr int kMaxPathDepth = 256;

inline bool IsString(Value v) { return GetTag(v) == TAG_STRING; }
inline bool IsSymbol(Value v) { return GetTag(v) == TAG_SYMBOL; }

// Kernel error 2 with the value when a walk into a pathname goes deeper than any real one does.
void CheckPathDepth(int depth, Value v) {
  // A walk starts at depth 0 and adds one for each folder symbol or nested list it enters, so 256
  // passes and 257 raises. A folder whose value is a list holding that same folder ends here
  // instead of exhausting the stack.
  if (depth > kMaxPathDepth) RaiseError(kErrBadArgument, v);
}

// The value a logical folder stands for: kernel error 6 when the symbol is unbound, error 2 when
// its value is itself a symbol.
Value LogicalFolderValue(Value symbol) {
  Value v = GetSymbolValue(symbol);
  if (v == NO_VALUE) RaiseError(kErrUnbound, symbol);
  // Only a symbol bound straight to a symbol is refused; a list that contains symbols passes and
  // is left to the caller's walk.
  if (IsSymbol(v)) RaiseError(kErrBadArgument, symbol);
  return v;
}

}  // namespace

// --- Pathname ---

Pathname Pathname::FromValue(Value v) {
  Pathname p;
  p.SetValue(v);
  return p;
}

Pathname Pathname::FromOSPath(const char* path) {
  Pathname p;
  p.SetOSPath(path);
  return p;
}

// Takes the value unchecked: a malformed pathname raises its error when the path string is built,
// not here.
void Pathname::SetValue(Value v) {
  value_ = v;
  valueValid_ = true;
  osPathValid_ = false;
}

void Pathname::SetOSPath(const char* path) {
  size_t length = strlen(path);
  if (length > kMaxOSPath) RaiseError(kErrBadArgument, NewStringCopy(path));
  memmove(osPath_, path, length + 1);  // the path may be this one's own
  // The old value is dropped so that Mark does not keep it alive while the path string is the
  // valid form.
  value_ = NIL;
  osPathValid_ = true;
  valueValid_ = false;
}

Value Pathname::GetValue() {
  if (!valueValid_) {
    value_ = ParseOSPath(osPath_);
    valueValid_ = true;
  }
  return value_;
}

const char* Pathname::GetOSPath() {
  if (!osPathValid_) BuildOSPath();
  return osPath_;
}

// A final '\' is dropped unless it follows ':' or is the whole path, so "C:\" stays a root.
void Pathname::BuildOSPath() {
  // length_ counts only during a build; SetOSPath does not maintain it, so it restarts from 0. The
  // valid flag is set last: an error raised in the walk leaves the string stale, and the next
  // request builds it again.
  length_ = 0;
  osPath_[0] = 0;
  AppendPathElements(value_, 0);
  if (length_ > 1 && osPath_[length_ - 1] == '\\' && osPath_[length_ - 2] != ':') osPath_[--length_] = 0;
  osPathValid_ = true;
}

// Checks nothing itself: the caller must have made sure that the text and its ending zero fit.
void Pathname::AppendText(const char* text, size_t length) {
  memcpy(osPath_ + length_, text, length);
  length_ = static_cast<int16_t>(length_ + length);
  osPath_[length_] = 0;
}

// Elements are joined by '\'; an empty string adds a '\' of its own, so ("" "server") is \\server.
void Pathname::AppendPathElements(Value v, int depth) {
  for (;; depth++) {
    CheckPathDepth(depth, v);
    if (v == NIL) return;
    if (IsString(v)) {
      size_t n = StringLength(v);
      // Room for a separator is counted even when none is added, so the text and the ending zero
      // fit in the buffer.
      if (length_ + 1 + n > kMaxOSPath) RaiseError(kErrBadArgument, v);
      if (length_ > 0 || n == 0) AppendText("\\", 1);
      AppendText(StringText(v), n);
      return;
    }
    if (IsSymbol(v)) {
      v = LogicalFolderValue(v);
      continue;
    }
    if (!IsPair(v)) RaiseError(kErrBadArgument, v);
    // Elements go into the same buffer, so nesting disappears: ("C:" ("Temp" "a.txt")) gives
    // C:\Temp\a.txt. Depth grows with nesting, not with the length of a list.
    for (; IsPair(v); v = Cdr(v)) AppendPathElements(Car(v), depth + 1);
    if (v != NIL) RaiseError(kErrBadArgument, v);
    return;
  }
}

bool Pathname::Equal(Pathname& other) {
  // Two different values can still spell one path, such as ("C:" "Temp") and the string "C:\Temp",
  // so they go on to the string comparison.
  if (valueValid_ && other.valueValid_) {
    if (value_ == other.value_) return true;
    if (value_ == NIL || other.value_ == NIL) return false;
  }
  return EqualCString(GetOSPath(), other.GetOSPath(), false, true);
}

void Pathname::Mark() const { MarkValue(value_); }

// --- path strings and patterns ---

// The text is copied first: making strings moves the text of a string value.
Value ParseOSPath(const char* path) {
  std::string text(path);
  size_t start = 0;
  Value head = NIL, tail = NIL;
  auto add = [&](Value element) {
    Value pair = Cons(element, NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  };
  if (text.empty()) return NIL;
  // The loop below cuts only at '\', so without this step "C:Temp" would stay one element.
  if (text.size() > 2 && text[1] == ':' && text[2] != '\\') {
    add(NewStringCopy(text.substr(0, 2).c_str()));
    start = 2;
  } else if (text[0] == '\\') {
    // One leading '\' is skipped; the second one of "\\server" then ends an empty element, from
    // which AppendPathElements makes the double '\' again.
    start = 1;
  }
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    add(NewStringCopy(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return head;
}

static bool SameFolded(char a, char b) {
  return LowerCaseTable[static_cast<uint8_t>(a)] == LowerCaseTable[static_cast<uint8_t>(b)];
}

// Tries the pattern after a run of '*' against the name from each of its positions in turn.
static bool MatchAfterStar(const char* name, const char* pattern);

bool MatchFilename(const char* name, const char* pattern) {
  // Peels off one alternative and lets the recursion split the rest. An alternative before a ';'
  // is cut at 63 characters; the last is used whole.
  if (const char* semicolon = strchr(pattern, ';')) {
    size_t n = static_cast<size_t>(semicolon - pattern);
    std::string first(pattern, n < kMaxAlternativePattern ? n : kMaxAlternativePattern);
    return MatchFilename(name, first.c_str()) || MatchFilename(name, semicolon + 1);
  }
  for (; *name; name++, pattern++) {
    if (*pattern == '*') return MatchAfterStar(name, pattern);
    if (*pattern != '?' && !SameFolded(*pattern, *name)) return false;
  }
  // The name is used up: what is left must be nothing, stars alone, or ".*".
  if (strcmp(pattern, ".*") == 0) return true;
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

// Calls MatchFilename back at each position, so later stars backtrack too. For "a.txt" and "*.txt"
// the remaining ".txt" fails at "a.txt" and matches at ".txt".
static bool MatchAfterStar(const char* name, const char* pattern) {
  while (*pattern == '*') pattern++;
  if (!*pattern) return true;
  for (; *name; name++)
    if (MatchFilename(name, pattern)) return true;
  return false;
}

// --- primitives ---

static Value PrimPathnameEqual(Value a, Value b) {
  Pathname pa = Pathname::FromValue(a), pb = Pathname::FromValue(b);
  return Bool(pa.Equal(pb));
}

static Value PrimPathnameInclusion(Value a, Value b) {
  Pathname pa = Pathname::FromValue(a), pb = Pathname::FromValue(b);
  std::string outer = pa.GetOSPath(), inner = pb.GetOSPath();
  if (inner.size() < outer.size()) return NIL;
  // The prefix must end at a folder boundary: "C:\Temp" includes "C:\Temp\a" but not
  // "C:\Temporary". Equal paths count as included.
  if (inner.size() > outer.size() && inner[outer.size()] != '\\') return NIL;
  return Bool(EqualCString(outer.c_str(), inner.substr(0, outer.size()).c_str(), false, true));
}

// Follows the final element into nested lists. A folder symbol is replaced by its value only when
// it stands alone or is the sole element; at the end of a longer list the symbol itself is the
// name.
static Value PathnameName(Value v, int depth) {
  CheckPathDepth(depth, v);
  if (IsString(v) || v == NIL) return v;
  if (IsSymbol(v)) return PathnameName(LogicalFolderValue(v), depth + 1);
  if (!IsPair(v)) RaiseError(kErrBadArgument, v);
  Value x = Cdr(v) == NIL ? Car(v) : Last(v);
  if (IsPair(x) || (Cdr(v) == NIL && IsSymbol(x))) return PathnameName(x, depth + 1);
  return x;
}

// Collects what precedes the name, keeping folder symbols unexpanded: ("C:" ("Temp" "a.txt"))
// joins ("C:") with the inner directory ("Temp") into ("C:" "Temp"). A lone string has no
// directory and gives nil.
static Value PathnameDirectory(Value v, int depth) {
  CheckPathDepth(depth, v);
  if (v == NIL || IsString(v)) return NIL;
  if (IsSymbol(v)) return PathnameDirectory(LogicalFolderValue(v), depth + 1);
  if (!IsPair(v)) RaiseError(kErrBadArgument, v);
  if (Cdr(v) == NIL) {
    Value x = Car(v);
    if (IsSymbol(x) || IsPair(x)) return PathnameDirectory(x, depth + 1);
    return NIL;
  }
  Value c = Last(v);
  while (IsPair(c) && Cdr(c) == NIL) c = Car(c);
  // An empty final element names nothing, so it is dropped and the directory of the rest is taken.
  if (c == NIL) return PathnameDirectory(ButLast(v), depth + 1);
  Value folders = ButLast(v);
  if (!IsPair(c)) return folders;
  Value inner = PathnameDirectory(c, depth + 1);
  Value parts[] = {folders, inner, END};
  return Append(parts);
}

// Descends through first elements to the first string. The original pathname travels along so that
// an error shows the whole of it, not the fragment reached.
static Value PathnameVolume(Value v, Value pathname, int depth) {
  CheckPathDepth(depth, pathname);
  if (IsString(v)) return v;
  if (IsPair(v)) return PathnameVolume(Car(v), pathname, depth + 1);
  if (IsSymbol(v)) return PathnameVolume(LogicalFolderValue(v), pathname, depth + 1);
  RaiseError(kErrBadArgument, pathname);
}

static bool IsVolumeAlone(Value v, int depth) {
  CheckPathDepth(depth, v);
  if (IsString(v)) return true;
  if (IsSymbol(v)) return IsVolumeAlone(LogicalFolderValue(v), depth + 1);
  if (!IsPair(v)) return false;
  // The "" that opens a server path is not counted: ("" "server") is a volume, while ("C:" "Temp")
  // has one element too many.
  if (IsString(Car(v)) && StringLength(Car(v)) == 0) v = Cdr(v);
  if (!IsPair(v) || Cdr(v) != NIL) return false;
  return IsSymbol(Car(v)) ? IsVolumeAlone(LogicalFolderValue(Car(v)), depth + 1) : true;
}

static Value PrimPathnameName(Value v) { return PathnameName(v, 0); }
static Value PrimPathnameDirectory(Value v) { return PathnameDirectory(v, 0); }
static Value PrimPathnameVolume(Value v) { return PathnameVolume(v, v, 0); }
static Value PrimIsPathnameVolume(Value v) { return Bool(IsVolumeAlone(v, 0)); }

static Value PrimKavrelToOS(Value v) {
  Pathname p = Pathname::FromValue(v);
  return NewStringCopy(p.GetOSPath());
}

static Value PrimOSToKavrel(Value s) {
  // The Pathname copies the text into its own buffer before GetValue creates strings, which could
  // move it.
  Pathname p = Pathname::FromOSPath(StringText(StringArgument(s)));
  return p.GetValue();
}

static Value PrimMatchFilename(Value name, Value pattern) {
  // Both arguments are checked before their texts are taken; the match creates no kernel values,
  // so the two pointers stay good.
  StringArgument(name);
  StringArgument(pattern);
  return Bool(MatchFilename(StringText(name), StringText(pattern)));
}

static Value PrimIsResourcePathname(Value v) { return Bool(IsString(v) || IsNumber(v)); }

static Value PrimExpandPathname(Value v) {
  Pathname p = Pathname::FromValue(v);
  // Parses the path string directly, since GetValue would hand back the original value. With tmp
  // standing for "C:\Temp", (tmp "a.txt") becomes ("C:" "Temp" "a.txt").
  return ParseOSPath(p.GetOSPath());
}

// --- module ---

namespace {
class PathnameModule : public Module {
 public:
  PathnameModule() : Module("Interfac/Pathname") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2("pathname=?", PrimPathnameEqual);
    DefinePrimitive2("pathname-inclusion", PrimPathnameInclusion);
    DefinePrimitive1("pathname-name", PrimPathnameName);
    DefinePrimitive1("pathname-directory", PrimPathnameDirectory);
    DefinePrimitive1("pathname-volume", PrimPathnameVolume);
    DefinePrimitive1("pathname-volume?", PrimIsPathnameVolume);
    DefinePrimitive1("kavrel->os", PrimKavrelToOS);
    DefinePrimitive1("os->kavrel", PrimOSToKavrel);
    DefinePrimitive2("match-filename", PrimMatchFilename);
    DefinePrimitive1("resource-pathname?", PrimIsResourcePathname);
    DefinePrimitive1("expand-pathname", PrimExpandPathname);
  }
};
PathnameModule module;
}  // namespace
// The module object is local to this source; other code reaches it through this reference.
Module& InterfacPathnameModule = module;
