// Line difference of two texts: the fewest deleted and inserted lines, as byte ranges of the texts.
#include "kernel/compare.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/buffer_bytes.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"

namespace {

constexpr uint8_t kLineEnd = 0x0D;
constexpr uint32_t kInsertionFlag = 0x8000;         // bit 15 of an edit code
constexpr uint32_t kLineNumberMask = 0x7FFF;        // row in bits 16 to 30, col in bits 0 to 14
constexpr size_t kMaxEditSteps = size_t{1} << 22;   // 32 MB of steps: the memory one comparison may take

// One edit code and the step it extends: the scripts of all diagonals share their tails.
struct EditStep {
  uint32_t code;
  int32_t previous;  // -1 ends the script
};

uint32_t EditCode(int32_t row, bool insertion, int32_t col) {
  return static_cast<uint32_t>(row) << 16 | (insertion ? kInsertionFlag : 0) | static_cast<uint32_t>(col);
}
int32_t CodeRow(uint32_t code) { return static_cast<int32_t>(code >> 16 & kLineNumberMask); }
int32_t CodeCol(uint32_t code) { return static_cast<int32_t>(code & kLineNumberMask); }
bool IsInsertion(uint32_t code) { return (code & kInsertionFlag) != 0; }

// Equal lengths, terminator included, and equal bytes before it compared as zero-ended strings:
// whether the last line has a real or a supposed CR makes no difference.
bool EqualLines(const LineTable& a, int32_t i, const LineTable& b, int32_t j) {
  int32_t n = a.starts[i + 1] - a.starts[i];
  if (n != b.starts[j + 1] - b.starts[j]) return false;
  return n == 1 || strncmp(reinterpret_cast<const char*>(a.text + a.starts[i]),
                           reinterpret_cast<const char*>(b.text + b.starts[j]), n - 1) == 0;
}

// The supposed CR after a last line without one lies in no range.
int32_t Offset(const LineTable& t, int32_t k) { return std::min(t.starts[k], t.length); }

// Walking back from the last edit: deletions of consecutive lines, or insertions of consecutive
// lines at one place, make one run.
bool ContinuesRun(uint32_t code, uint32_t next) {
  if (IsInsertion(code) != IsInsertion(next)) return false;
  if (IsInsertion(code)) return CodeRow(next) == CodeRow(code) && CodeCol(next) == CodeCol(code) - 1;
  return CodeRow(next) == CodeRow(code) - 1;
}

LineDifference Hunks(const LineTable& t1, const LineTable& t2, const std::vector<EditStep>& steps, int32_t head) {
  LineDifference d{0, {}};
  for (int32_t i = head; i >= 0;) {
    uint32_t last = steps[i].code, first = last;
    int32_t j = steps[i].previous;
    for (; j >= 0 && ContinuesRun(first, steps[j].code); j = steps[j].previous) first = steps[j].code;
    if (IsInsertion(last)) {
      d.hunks.push_back({1, Offset(t1, CodeRow(last)), Offset(t2, CodeCol(first) - 1), Offset(t2, CodeCol(last))});
    } else {
      int32_t end = Offset(t1, CodeRow(last));
      d.hunks.push_back({0, end, Offset(t1, CodeRow(first) - 1), end});
    }
    i = j;
  }
  std::reverse(d.hunks.begin(), d.hunks.end());
  d.count = static_cast<int32_t>(d.hunks.size());
  for (size_t k = 1; k < d.hunks.size(); k++)
    if (d.hunks[k].kind == 1 && d.hunks[k - 1].kind == 0 && d.hunks[k - 1].end == d.hunks[k].position) d.count--;
  return d;
}

LineTable LengthLines(const BufferBytes& bytes, Value length) {
  if (!IsFixnum(length)) RaiseError(kErrBadArgument, length);
  bytes.Need(GetFixnum(length), length);
  LineTable lines = SplitLines(bytes.Data(), GetFixnum(length));
  if (lines.Count() > kMaxCompareLines) RaiseError(kErrBadArgument, length);
  return lines;
}

}  // namespace

// --- native operations ---

LineTable SplitLines(const uint8_t* text, int32_t length) {
  LineTable t{text, length, {0}};
  for (int32_t i = 0; i < length; i++)
    if (text[i] == kLineEnd) t.starts.push_back(i + 1);
  if (length > 0 && text[length - 1] != kLineEnd) t.starts.push_back(length + 1);
  return t;
}

LineDifference CompareLines(const LineTable& t1, const LineTable& t2) {
  int32_t n1 = t1.Count(), n2 = t2.Count();
  int32_t row = 0;
  while (row < n1 && row < n2 && EqualLines(t1, row, t2, row)) row++;
  if (row == n1 && row == n2) return LineDifference{0, {}};
  // Diagonal k stands for (text-2 lines consumed) - (text-1 lines consumed) + max. A spare entry
  // on each side holds -1: the neighbour of an outermost diagonal that was never reached.
  int32_t max = std::max(n1, n2);
  std::vector<int32_t> furthest(2 * max + 3, -1), scripts(2 * max + 3, -1);
  auto V = [&](int32_t k) -> int32_t& { return furthest[k + 1]; };
  auto script = [&](int32_t k) -> int32_t& { return scripts[k + 1]; };
  std::vector<EditStep> steps;
  V(max) = row;
  int32_t lower = row == n1 ? max + 1 : max - 1;
  int32_t upper = row == n2 ? max - 1 : max + 1;
  for (int32_t d = 1;; d++) {
    for (int32_t k = lower; k <= upper; k += 2) {
      if (steps.size() == kMaxEditSteps) RaiseError(kErrMemory, NIL);
      bool deletion = k == max - d || (k != max + d && V(k + 1) >= V(k - 1));
      row = deletion ? V(k + 1) + 1 : V(k - 1);
      int32_t col = row + k - max;
      steps.push_back({EditCode(row, !deletion, col), script(deletion ? k + 1 : k - 1)});
      script(k) = static_cast<int32_t>(steps.size()) - 1;
      while (row < n1 && col < n2 && EqualLines(t1, row, t2, col)) {
        row++;
        col++;
      }
      V(k) = row;
      if (row == n1 && col == n2) return Hunks(t1, t2, steps, script(k));
      if (row == n1) lower = k + 2;
      if (col == n2) upper = k - 2;
    }
    lower--;
    upper++;
  }
}

// --- primitives ---

// Each text is a string or a pointer with the length of its bytes; the answer is (count hunk ...)
// with each hunk (kind position start end).
static Value PrimCompareBuffers(Value text1, Value length1, Value text2, Value length2) {
  BufferBytes bytes1(text1), bytes2(text2);
  LineDifference d;
  try {
    LineTable lines1 = LengthLines(bytes1, length1);
    LineTable lines2 = LengthLines(bytes2, length2);
    d = CompareLines(lines1, lines2);
  } catch (const std::bad_alloc&) {
    RaiseError(kErrMemory, NIL);
  }
  Value hunks = NIL;
  for (auto h = d.hunks.rbegin(); h != d.hunks.rend(); ++h) {
    Value words[] = {MakeFixnum(h->kind), MakeFixnum(h->position), MakeFixnum(h->start), MakeFixnum(h->end), END};
    hunks = Cons(MakeList(words), hunks);
  }
  return Cons(MakeFixnum(d.count), hunks);
}

// --- module ---

namespace {
class CompareModule : public Module {
 public:
  CompareModule() : Module("Kernel/Compare") {}
  void Init() override {
    Module::Init();
    DefinePrimitive4("compare-buffers", PrimCompareBuffers);
  }
};
CompareModule module;
}  // namespace
Module& KernelCompareModule = module;
