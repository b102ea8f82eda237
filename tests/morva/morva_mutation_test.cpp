// Seeded mutation loops over the portrait module: byte strings and mutated codes through
// intercode-decode and rows of wrong shape through intercode-code; mutated part bitmaps and
// random frames through put-morva-picture and get-morva-rect; mask blocks of any size, random
// rects and view positions through the three mask methods. Each ends in a result or kernel error
// 2; run with KAVREL_HEAP_GUARD, every handle and NewPtr block ends at a page that faults when read
// past. KAVREL_MUTANTS sets the count (bench/morva_fuzz.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/heap_blocks.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "morva/intercode.h"
#include "morva/morva.h"
#include "morva/part_bitmap.h"
#include "tests/support/mutation.h"
#include "tests/support/window_support.h"

namespace {

// Each loop draws an input, runs it through the module and compares the outcome with a rule worked
// out in C++ from the same input. IsDecodedPortrait judges decoded codes, ReadPartHeader predicts
// whether a part is taken, and the mask loop tests each changed pixel against the rect and the
// block size. Random supplies the draws, and QuietErrorOf or Outcome turns a kernel error into a
// value the loop can test. A loop ends early at a failure or when the time budget is spent, and
// prints its counts so that a run that hardly reached one outcome shows.
constexpr int kCodeMutants = 3000;  // bench/morva_fuzz.sh runs 100,000 of each loop
constexpr int kPartMutants = 5000;
constexpr int kMaskMutants = 3000;
// Each test starts its own Random from this seed, so its mutants do not depend on which tests ran
// before. Adding, removing or reordering a draw changes the mutants after it.
constexpr uint32_t kSeed = 35;

// The harness's mutator with the draws of portraits: numbers in a range, and bytes a code may hold.
class Random : public Mutator {
 public:
  using Mutator::Mutator;
  // Both ends are included: Between(-6, 10) adds one of 0 to 16 to -6. It needs low <= high and a
  // span that fits in 32 bits.
  int32_t Between(int32_t low, int32_t high) { return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low + 1))); }
  uint8_t NonZeroByte() { return static_cast<uint8_t>(1 + Below(255)); }
};

// Works on the same 200 x 150 window w in each test. The helpers resemble those of the methods
// test, but the offscreen depth is fixed at 8, and Outcome returns the printed result beside the
// error code, because the part loop checks both from one run.
class MorvaMutation : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run("(define w (top 'w 40 10 200 150))");
  }

  void OffscreenView(const char* name, int left, int top, int width, int height, int levels) {
    const std::string n = name;
    Run("(define " + n + " (view '" + n + " w '(:position (" + std::to_string(top) + " . " + std::to_string(left) +
        ") :size (" + std::to_string(height) + " . " + std::to_string(width) + "))))");
    Run("(put! " + n + " offscreen-depth 8)");
    Run("(" + n + " (set-offscreen? " + std::to_string(levels) + "))");
    Repaint();
  }

  // A copy of the whole buffer, filler bytes included, so a write past the width of a row is seen
  // as well.
  static std::vector<uint8_t> AllBytes(const PixelBytes& image) {
    return std::vector<uint8_t>(image.bits, image.bits + static_cast<size_t>(image.rowBytes) * image.height);
  }

  void BindHandle(const char* variable, const std::vector<uint8_t>& bytes) {
    TopLevelScope top;
    Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
    // A part cut to length 0 still becomes a handle; only the copy is skipped.
    if (!bytes.empty()) {
      HandleLock lock(h);
      memcpy(lock.Address(), bytes.data(), bytes.size());
    }
    SetSymbolValue(InternSymbol(variable), NewHandleValue(h));
  }

  // The code of the kernel error that ends the form (0 for none), as the library's error trap
  // notes it, and the printed result.
  std::pair<int32_t, std::string> Outcome(const std::string& form) {
    // Empties the log first, so that an error of an earlier mutant is not taken for this one.
    Log();
    const std::string printed = Run(form);
    const std::string log = Log();
    const std::string prefix = "((error ";
    if (log.compare(0, prefix.size(), prefix) != 0) return {0, printed};
    // stoi stops at the first character that is no digit, so the rest of the log line does not
    // matter.
    return {std::stoi(log.substr(prefix.size())), printed};
  }
};

// NIL, or (version row0 ... row21) of version 0 or 1 with rows of 6 integers 0 to 65535.
bool IsDecodedPortrait(Value v) {
  // NIL is the decoder's answer to a text it does not accept, so it counts as a proper ending.
  if (v == NIL) return true;
  // The length is tested first, so Car is not reached for an empty list. The version is compared
  // as a fixnum value, without unpacking it.
  if (ListLength(v) != kIntercodeRows + 1 || (Car(v) != MakeFixnum(0) && Car(v) != MakeFixnum(1))) return false;
  for (Value rows = Cdr(v); rows != NIL; rows = Cdr(rows)) {
    if (ListLength(Car(rows)) != kIntercodeFields) return false;
    for (Value fields = Car(rows); fields != NIL; fields = Cdr(fields))
      if (!IsFixnum(Car(fields)) || GetFixnum(Car(fields)) < 0 || GetFixnum(Car(fields)) > 65535) return false;
  }
  return true;
}

std::string RandomCode(Random& random) {
  Intercode code;
  // Each field stays below its own radix, so the values are in the encoder's range and the text is
  // a sound code for MutateCode to start from.
  for (int row = 0; row < kIntercodeRows; row++)
    for (int field = 0; field < kIntercodeFields; field++)
      code.values[row][field] = static_cast<uint16_t>(random.Below(kIntercodeRadix[row][field]));
  EncodeIntercode(code);
  return code.text;
}

// Codes are texts: bytes set or put in, runs taken out, the code repeated, long runs put in; a byte
// the edits made zero becomes another.
std::string MutateCode(Random& random, const std::string& code) {
  MutationPlan plan;
  plan.edits = {Edit::kSet, Edit::kInsert, Edit::kErase, Edit::kInsert, Edit::kResize};
  plan.longestRun = 200;
  std::string mutant = random.Mutate(code, plan);
  // The text is later passed on as a C string, where a zero byte would hide whatever follows it
  // from the decoder.
  for (char& c : mutant)
    if (!c) c = static_cast<char>(random.NonZeroByte());
  return mutant;
}

Value RandomElement(Random& random) {
  // A symbol, a string, an integer of 32 bits, or 2 to the power 40, which does not fit in 32
  // bits. The third is a legal integer, so a row given this fault may still be encoded.
  switch (random.Below(4)) {
    case 0: return InternSymbol("x");
    case 1: return NewStringCopy("7");
    case 2: return LongToValue(static_cast<int32_t>(random.Below(0xFFFFFFFFu)));
    default: return ExactIntegerToValue(int64_t{1} << 40);
  }
}

// 22 rows of 6 or 7 integers (some outside 16 bits), or rows with one fault: too few rows, a row
// too short, a row that is no list, or an element that is no integer of 32 bits.
Value RandomRows(Random& random) {
  // Faults 1 to 4 each spoil one thing; 0 and 5 leave the rows sound, so about a third of the
  // draws have no fault.
  const uint32_t fault = random.Below(6);
  // Fault 1 gives 0 to 21 rows, the others 22 to 24, so surplus rows are tried as well.
  const uint32_t rowCount = fault == 1 ? random.Below(22) : 22 + random.Below(3);
  const uint32_t faultyRow = random.Below(rowCount);
  Value rows = NIL;
  for (uint32_t row = 0; row < rowCount; row++) {
    if (fault == 2 && row == faultyRow) {
      rows = Cons(MakeFixnum(3), rows);
      continue;
    }
    // A sound row has 6 or 7 fields, a short one 0 to 5.
    const uint32_t count = fault == 3 && row == faultyRow ? random.Below(6) : 6 + random.Below(2);
    Value fields = NIL;
    // Cons builds the list from the back, so the element drawn at i 0 ends up last: the sixth
    // field of a row of 6, but the surplus seventh of a row of 7.
    for (uint32_t i = 0; i < count; i++)
      fields = Cons(fault == 4 && row == faultyRow && i == 0 ? RandomElement(random) : MakeFixnum(random.Between(-70000, 70000)), fields);
    // The rows come out in reverse as well: of 24 rows, a faulty row 0 becomes the 24th, beyond
    // the 22 of a portrait. That is why the test accepts either a code or an error and does not
    // predict which.
    rows = Cons(fields, rows);
  }
  return rows;
}

TEST_F(MorvaMutation, CodesAndRowsEndInPortraitsStringsOrErrorTwo) {
  TopLevelScope top;
  // The functions are looked up once and called with Lisp values directly, so arbitrary bytes need
  // not pass through the reader as source text.
  const Value decode = GetSymbolValue(InternSymbol("intercode-decode"));
  const Value encode = GetSymbolValue(InternSymbol("intercode-code"));
  Random random(kSeed);
  int portraits = 0, refused = 0, codes = 0, errors = 0;
  const int mutants = MutantCount(kCodeMutants);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < mutants && !HasFailure() && !MutationBudgetSpent("the code loop", n, mutants); n++) {
    std::string text;
    // Odd mutants start from a sound code and stay near the format; even ones are plain random
    // bytes.
    if (n % 2) {
      text = MutateCode(random, RandomCode(random));
    } else {
      // The inner draw picks the limit: 7 times in 8 the length is 0 to 63, otherwise 0 to 3999.
      // The limit is drawn once, in the loop's initializer.
      for (uint32_t length = random.Below(random.Below(8) ? 64 : 4000); length > 0; length--)
        text += static_cast<char>(random.NonZeroByte());
    }
    Value result = NIL;
    ErrorRecord error = QuietErrorOf([&] { result = CallFunction(decode, NewStringCopy(text.c_str()), END); });
    // Decoding may not raise an error for any text: a bad code has to come back as NIL. Encoding
    // below is held to a looser rule, as it may refuse rows with kErrBadArgument.
    ASSERT_EQ(error.kind, 0) << "mutant " << n << " decoding ended in error " << error.code;
    ASSERT_TRUE(IsDecodedPortrait(result)) << "mutant " << n;
    result == NIL ? refused++ : portraits++;

    Value rows = RandomRows(random);
    error = QuietErrorOf([&] { result = CallFunction(encode, rows, END); });
    if (error.kind != 0) {
      ASSERT_EQ(error.code, kErrBadArgument) << "mutant " << n;
      errors++;
    } else {
      ASSERT_EQ(GetTag(result), TAG_STRING) << "mutant " << n;
      ASSERT_LE(StringLength(result), 57u) << "mutant " << n;
      codes++;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d code mutants (seed %u) in %.1f s: %d portraits, %d of another version; %d codes, %d refused rows; "
         "guard %s\n", mutants, kSeed, seconds, portraits, refused, codes, errors, HeapGuardMode() ? "on" : "off");
}

// A 13 x 7 view (rows of 16 bytes) with two offscreen levels: the layer flag picks one of them.
TEST_F(MorvaMutation, PartsAndFramesEndInPlacedBytesOrErrorTwo) {
  OffscreenView("t", 10, 10, 13, 7, 2);
  ObjWindow* view = Window("t");
  // Both offscreens are looked up once and reused for the whole loop, since nothing in it sends
  // set-offscreen? again.
  const PixelBytes own = EightBitPixels(view->offscreen.Own(), NIL);
  const PixelBytes root = EightBitPixels(view->offscreen.Root(), NIL);
  Random random(kSeed);
  int placed = 0, refused = 0;
  const int mutants = MutantCount(kPartMutants);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < mutants && !HasFailure() && !MutationBudgetSpent("the part loop", n, mutants); n++) {
    // Corners start up to 6 pixels before the 13 x 7 view and up to 3 past it, so parts cross each
    // edge or miss the view altogether.
    const int16_t top = static_cast<int16_t>(random.Between(-6, 10)), left = static_cast<int16_t>(random.Between(-6, 16));
    // Heights are 0 to 8 and widths 0 to 11, so empty parts occur too.
    const int16_t bottom = static_cast<int16_t>(top + random.Below(9)), right = static_cast<int16_t>(left + random.Below(12));
    std::vector<uint8_t> part = ByteWriter().Big16(top).Big16(left).Big16(bottom).Big16(right).Vector();
    // Pixels avoid 0 and 255, the two background values, so a background byte cannot be mistaken
    // for a pixel of the part.
    for (int i = 0; i < (bottom - top) * (right - left); i++) part.push_back(static_cast<uint8_t>(random.Between(1, 254)));
    switch (random.Below(5)) {
      // Overwrites one of the four header words with an edge value, high byte first. Read as
      // signed, 0xFFFF is -1, 0x7FFF is 32767 and 0x8000 is -32768; 13 and 7 are the size of the
      // view.
      case 0: {
        static const uint16_t kWords[] = {0, 1, 0xFFFF, 0x7FFF, 0x8000, 13, 14, 7, 8};
        const uint16_t word = kWords[random.Below(9)];
        const size_t at = 2 * random.Below(4);
        part[at] = static_cast<uint8_t>(word >> 8);
        part[at + 1] = static_cast<uint8_t>(word);
        break;
      }
      // Cuts the part to a shorter length, possibly into the header or down to nothing. An empty
      // 8-byte part becomes 0 to 7 bytes.
      case 1: part.resize(random.Below(static_cast<uint32_t>(part.size()))); break;
      // Adds 1 to 20 surplus bytes behind the pixels. They are no part of the rect, so they are
      // not among the allowed bytes below unless a pixel happens to be 77.
      case 2: part.resize(part.size() + 1 + random.Below(20), 77); break;
      case 3: part[random.Below(8)] ^= static_cast<uint8_t>(1 << random.Below(8)); break;
      default: break;
    }
    BindHandle("p", part);
    int32_t frame[4];
    // In turn: a frame of no size, one with right and bottom before left and top, one of the
    // view's size moved about, one within a pixel of the view's size, and any four edges at all.
    switch (random.Below(5)) {
      case 0: frame[0] = frame[1] = frame[2] = frame[3] = 0; break;
      case 1: frame[0] = 10, frame[1] = 5, frame[2] = 2, frame[3] = 1; break;
      case 2: frame[0] = random.Between(-8, 8), frame[1] = random.Between(-8, 8), frame[2] = frame[0] + 13, frame[3] = frame[1] + 7; break;
      case 3: frame[0] = 0, frame[1] = 0, frame[2] = 13 + random.Between(-1, 1), frame[3] = 7 + random.Between(-1, 1); break;
      default:
        for (int32_t& edge : frame) edge = random.Between(-30, 40);
        break;
    }
    const bool mirror = random.Below(2), layer = random.Below(2);
    // Both layers are reset for each mutant, so the unused one can be compared as a whole, and so
    // can the target of a refused part.
    memset(own.bits, 77, static_cast<size_t>(own.rowBytes) * own.height);
    memset(root.bits, 77, static_cast<size_t>(root.rowBytes) * root.height);
    const std::string form = std::string("(t (put-morva-picture p ") + (mirror ? "t" : "nil") + (layer ? " t '(" : " nil '(") +
                             std::to_string(frame[0]) + " " + std::to_string(frame[1]) + " " + std::to_string(frame[2]) +
                             " " + std::to_string(frame[3]) + ")))";
    const auto outcome = Outcome(form);
    PartBounds bounds;
    // The module's own header check is run on the same bytes to predict the outcome. Only the part
    // decides: even a frame of no size or with crossed edges must not cause an error.
    const bool valid = ReadPartHeader(part.data(), static_cast<int32_t>(part.size()), &bounds);
    ASSERT_EQ(outcome.first, valid ? 0 : kErrBadArgument) << "mutant " << n << " " << form;
    const PixelBytes& target = layer ? own : root;
    const PixelBytes& other = layer ? root : own;
    EXPECT_EQ(AllBytes(other), std::vector<uint8_t>(AllBytes(other).size(), 77)) << "mutant " << n;
    if (valid) {
      // Only the bytes that the rect covers are allowed, plus the background of the chosen layer.
      // For a rect of 3 x 2 that is bytes 8 to 13 of the part. This checks which values appear,
      // not where they land.
      std::set<uint8_t> allowed(part.begin() + kPartHeaderSize, part.begin() + PartByteSize(bounds));
      allowed.insert(layer ? 255 : 0);
      for (uint8_t b : AllBytes(target)) ASSERT_TRUE(allowed.count(b)) << "mutant " << n << " " << form << ": " << int{b};
      placed++;
    } else {
      // A refused part must leave its target as it was, so the checks have to come before the
      // background is cleared.
      EXPECT_EQ(AllBytes(target), std::vector<uint8_t>(AllBytes(target).size(), 77)) << "mutant " << n;
      refused++;
    }
    // The rect method has to accept and refuse exactly the same parts as the put.
    const auto rect = Outcome("(get-morva-rect p nil)");
    ASSERT_EQ(rect.first, valid ? 0 : kErrBadArgument) << "mutant " << n;
    if (valid) {
      // The printed order is left, top, right, bottom, unlike the header, which begins with top.
      EXPECT_EQ(rect.second, "(" + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
                                 std::to_string(bounds.right) + " " + std::to_string(bounds.bottom) + ")");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d part mutants (seed %u) in %.1f s: %d placed, %d refused; guard %s\n", mutants, kSeed, seconds, placed,
         refused, HeapGuardMode() ? "on" : "off");
}

// A 20 x 8 part view c with scattered ink moved anywhere around its 200 x 150 parent, and a
// 24 x 12 image v the mask is applied to.
TEST_F(MorvaMutation, MaskBlocksRectsAndPositionsEndInSpansOrErrorTwo) {
  // The view c only supplies ink for the spans; v receives the cleared pixels. Its own position
  // does not change in the loop.
  OffscreenView("c", 0, 0, 20, 8, 1);
  OffscreenView("v", 30, 30, 24, 12, 1);
  Random random(kSeed);
  const PixelBytes ink = EightBitPixels(Window("c")->offscreen.Drawing(), NIL);
  // About one pixel in three is ink, so rows differ in their first and last ink column.
  for (int32_t y = 0; y < ink.height; y++)
    for (int32_t x = 0; x < ink.width; x++) ink.Row(y)[x] = random.Below(3) ? 0 : 200;
  const PixelBytes image = EightBitPixels(Window("v")->offscreen.Drawing(), NIL);
  const int mutants = MutantCount(kMaskMutants);
  const auto start = std::chrono::steady_clock::now();
  int cleared = 0;
  for (int n = 0; n < mutants && !HasFailure() && !MutationBudgetSpent("the mask loop", n, mutants); n++) {
    // One block in eight has at most 3 spans, the rest up to 199, so blocks fall both short of and
    // beyond the 150 rows of the parent.
    const uint32_t spans = random.Below(8) == 0 ? random.Below(4) : random.Below(200);
    // Up to 3 odd bytes follow the last whole span: 2 spans and 3 bytes make 11, which may still
    // serve only rows 0 and 1.
    Run("(define mask (new-ptr " + std::to_string(spans * 4 + random.Below(4)) + "))");
    // The position is (top . left). At top -20 the 8 rows of c lie above the parent, and at 170
    // below its 150 rows, so rows without a span in the block must be passed over.
    Run("(c (set-position '(" + std::to_string(random.Between(-20, 170)) + " . " + std::to_string(random.Between(-40, 240)) +
        ")))");
    // Even a block of 0 bytes is a legal mask, so init-mask may not refuse it.
    ASSERT_EQ(Outcome("(c (init-mask mask))").first, 0) << "mutant " << n;
    // A second pass merges the same view into spans that are already filled.
    for (uint32_t k = 1 + random.Below(2); k > 0; k--) ASSERT_EQ(Outcome("(v (compute-mask mask c))").first, 0) << "mutant " << n;
    memset(image.bits, 9, static_cast<size_t>(image.rowBytes) * image.height);
    int32_t r[4];
    // The edges are left, top, right, bottom and may be crossed. No pixel then counts as inside,
    // so the image has to stay at 9.
    for (int32_t& edge : r) edge = random.Between(-30, 40);
    const std::string rect = std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
                             std::to_string(r[3]);
    ASSERT_EQ(Outcome("(v (apply-mask mask '(" + rect + ")))").first, 0) << "mutant " << n;
    for (int32_t y = 0; y < image.height; y++)
      for (int32_t x = 0; x < image.rowBytes; x++) {
        const uint8_t b = image.Row(y)[x];
        // A pixel may be cleared only inside the rect, within the width and not in filler, and in
        // a row that has a whole span in the block.
        const bool inside = x >= r[0] && x < r[2] && y >= r[1] && y < r[3] && x < image.width &&
                            y < static_cast<int32_t>(spans);
        // The check goes one way: a pixel inside may keep its 9, because the spans protect it, but
        // a 0 outside is a failure. The count of cleared pixels shows that the loop did clear
        // some.
        ASSERT_TRUE(b == 9 || (b == 0 && inside)) << "mutant " << n << " (" << rect << ") at " << x << "," << y;
        if (b == 0) cleared++;
      }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mask mutants (seed %u) in %.1f s: %d pixels cleared; guard %s\n", mutants, kSeed, seconds, cleared,
         HeapGuardMode() ? "on" : "off");
}

}  // namespace
