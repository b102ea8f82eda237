// Times walks over a whole string by index, through the evaluator: string-ref over every character
// of a string of 10,000 bytes and of one of 1,000,000, in nanoseconds per character, and the obvious
// CSV reader (string-ref up to string-length, substring for each field) over 1,000 and 10,000 lines,
// in microseconds per line. A character costs the same at any index when both columns of each row
// are alike.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_eval.h"
#include "bench/bench_runtime.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/symbol.h"

namespace {

constexpr double kOneRunIsEnough = 10.0;  // seconds: a walk this slow is timed once, not three times
constexpr int kFieldsPerLine = 5;

void DefineString(const char* name, const std::string& text) {
  Value string = NewStringCopy(text.c_str());
  SymbolEntryOf(InternSymbol(name))->value = string;
}

// Lines of five fields: an item code, a name, a count, a price and a place, about 40 bytes.
std::string CsvText(int lines) {
  static const char* const kNames[] = {"Widget blue", "Bolt M6", "Washer", "Hinge brass", "Cable 2m"};
  std::string text;
  for (int i = 0; i < lines; i++) {
    char line[96];
    snprintf(line, sizeof line, "item%05d,%s,%d,%d.%02d,warehouse %d\n", i, kNames[i % 5], (i * 7) % 500,
             i % 90, i % 100, i % 9);
    text += line;
  }
  return text;
}

// Letters in a repeating run, so that every character read is a different value from the last.
std::string LetterText(int length) {
  std::string text(static_cast<size_t>(length), ' ');
  for (int i = 0; i < length; i++) text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
  return text;
}

// The seconds the form takes, the best of three runs (one run when it takes over kOneRunIsEnough);
// its answer is left in *answer.
double Seconds(const std::string& form, Value* answer) {
  return BestSeconds([&] { *answer = Evaluate(form); }, kOneRunIsEnough);
}

}  // namespace

int main() {
  BenchRuntime runtime;
  // The a's of the string counted, so that every string-ref's answer is used; the counts stay
  // small integers (a sum of the codes of 1,000,000 characters would not, and its arithmetic would
  // be timed instead).
  Evaluate(
      "(define (ref-by-index _s) (let ((_i 0) (_n (string-length _s)) (_count 0))"
      " (while (< _i _n) (when (= (string-ref _s _i) 97) (set! _count (+ _count 1))) (set! _i (+ _i 1)))"
      " _count))");
  // The same loop with the index in place of string-ref: what the loop itself costs.
  Evaluate(
      "(define (loop-by-index _s) (let ((_i 0) (_n (string-length _s)) (_count 0))"
      " (while (< _i _n) (when (= _i 97) (set! _count (+ _count 1))) (set! _i (+ _i 1)))"
      " _count))");
  // Fields end at a comma, lines at a line feed; the answer is the number of fields read.
  Evaluate(
      "(define (read-csv _text) (let ((_i 0) (_start 0) (_c 0) (_fields nil) (_rows nil) (_count 0))"
      " (while (< _i (string-length _text))"
      "  (set! _c (string-ref _text _i))"
      "  (when (or (= _c 44) (= _c 10))"
      "   (set! _fields (cons (substring _text _start _i) _fields)) (set! _count (+ _count 1))"
      "   (set! _start (+ _i 1)))"
      "  (when (= _c 10) (set! _rows (cons (reverse _fields) _rows)) (set! _fields nil))"
      "  (set! _i (+ _i 1)))"
      " _count))");
  DefineString("text-10k", LetterText(10000));
  DefineString("text-1m", LetterText(1000000));
  DefineString("csv-1000", CsvText(1000));
  DefineString("csv-10000", CsvText(10000));

  Value answer = NIL;
  printf("nanoseconds per character %18s %14s\n", "10,000 bytes", "1,000,000");
  const struct {
    const char* name;
    int count10k, count1m;  // what the walk counts: every 26th letter from index 0 is an a
  } walks[] = {{"loop-by-index", 1, 1}, {"ref-by-index", 385, 38462}};
  for (const auto& walk : walks) {
    const double small = Seconds(std::string("(") + walk.name + " text-10k)", &answer) / 10000 * 1e9;
    const bool smallRight = answer == MakeFixnum(walk.count10k);
    const double large = Seconds(std::string("(") + walk.name + " text-1m)", &answer) / 1000000 * 1e9;
    const bool largeRight = answer == MakeFixnum(walk.count1m);
    printf("%-36s %14.1f %14.1f   ratio %.2f\n", walk.name, small, large, large / small);
    if (!smallRight || !largeRight) {
      printf("%s counted wrong\n", walk.name);
      return 1;
    }
  }
  printf("\nmicroseconds per line %22s %14s\n", "1,000 lines", "10,000 lines");
  const double small = Seconds("(read-csv csv-1000)", &answer) / 1000 * 1e6;
  const bool smallRight = answer == MakeFixnum(1000 * kFieldsPerLine);
  const double large = Seconds("(read-csv csv-10000)", &answer) / 10000 * 1e6;
  const bool largeRight = answer == MakeFixnum(10000 * kFieldsPerLine);
  printf("%-36s %14.1f %14.1f   ratio %.2f\n", "read-csv", small, large, large / small);
  if (!smallRight || !largeRight) {
    printf("read-csv counted the wrong number of fields\n");
    return 1;
  }
  return 0;
}
