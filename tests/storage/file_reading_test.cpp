// Reading a file line by line through obj-file: a line costs about what its bytes cost read in
// blocks, lines another program appends between reads are read next, and a change another program
// makes within the block read ahead is read once the stream is positioned.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kLines = 20000;     // the lines timed, of 41 bytes each with their line feed
constexpr double kMostRatio = 5;  // readline may cost this many times read-block and string-position
constexpr int kRounds = 10;       // the best of this many rounds counts, under any load
constexpr int kBlockPasses = 4;   // read-block reads the file this many times a round: both ways then
                                  // last about as long, and a loaded machine interrupts both alike
constexpr double kBudgetSeconds = 10;  // no more rounds after this: a system call a byte took 1-30 s a round

// An input stream of a file; the lines of a stream counted by readline until its end; the same
// lines counted by their line feeds, found with string-position in blocks taken by read-block.
const char* const kReaders[] = {
    "(define file-class (new-class 'file-class obj-file))",
    "(file-class (defslot mode :default nil))",
    "(file-class (defslot pathname :default nil))",
    "(define (open-input _name)"
    "  (let ((_f (make-instance file-class)))"
    "    (_f (set 'pathname _name) (set 'mode 'input) (link-object) (open))"
    "    _f))",
    "(define (by-lines _name)"
    "  (let ((_f (open-input _name)) (_lines 0))"
    "    (while (not (_f (end-of-stream?))) (readline _f) (set! _lines (+ _lines 1)))"
    "    (_f (destroy-c))"
    "    _lines))",
    "(define (by-blocks _name)"
    "  (let ((_f (open-input _name)) (_block (make-string 65536)) (_lines 0) (_n 1) (_at nil))"
    "    (while (> _n 0)"
    "      (set! _n (_f (read-block _block 65536)))"
    "      (set! _at (string-position 10 _block nil nil 0))"
    "      (while (and _at (< _at _n))"
    "        (set! _lines (+ _lines 1))"
    "        (set! _at (string-position 10 _block nil nil (+ _at 1)))))"
    "    (_f (destroy-c))"
    "    _lines))",
};

class FileReadingTest : public KernelTest {
 protected:
  // Defines the readers and names the file by the global `file-name`.
  void DefineReaders(const std::string& name) {
    for (const char* form : kReaders) EvalText(form);
    SetSymbolValue(Sym("file-name"), NewStringCopy(scratch.File(name).c_str()));
  }

  ScratchFolder scratch;
};

// Seconds that one evaluation of the form took.
double SecondsOf(const char* form) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  EvalText(form);
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
}

std::string TextOf(const char* form) { return StringText(EvalText(form)); }

// The same 20,000 lines read both ways in one run; the rounds end once the best times hold the
// ratio, and the least time of each way counts. A collection before readline's turn lets its
// strings take memory that strings took before, as they do in a program that reads on: memory the
// process touches for the first time cost up to twice as much again on a loaded machine. A byte at
// a time a line cost about 100 µs, some 1,000 times the blocks' cost; a block read ahead at a time,
// about twice.
TEST_F(FileReadingTest, ALineCostsAboutWhatItsBytesCostReadInBlocks) {
  TopLevelScope top;
  std::string text;
  char line[64];
  for (int i = 0; i < kLines; i++) {
    snprintf(line, sizeof line, "%07d placename %05d north %03d.%06d\n", i, i % 977, i % 89, i % 7919);
    text += line;
  }
  ASSERT_EQ(text.size(), 41u * kLines);
  WriteWholeFile(scratch.File("lines.txt"), text);
  DefineReaders("lines.txt");
  ASSERT_EQ(EvalText("(by-blocks file-name)"), MakeFixnum(kLines));
  const std::string passes = "(repeat " + std::to_string(kBlockPasses) + " (by-blocks file-name))";
  double lines = 0, blocks = 0, spent = 0;
  for (int round = 0; round < kRounds && spent < kBudgetSeconds; round++) {
    double b = SecondsOf(passes.c_str());
    EvalText("(recycle nil t)");
    double l = SecondsOf("(by-lines file-name)");
    blocks = round == 0 ? b / kBlockPasses : std::min(blocks, b / kBlockPasses);
    lines = round == 0 ? l : std::min(lines, l);
    spent += b + l;
    if (lines <= kMostRatio * blocks) break;
  }
  EXPECT_EQ(EvalText("(by-lines file-name)"), MakeFixnum(kLines));
  EXPECT_LE(lines, kMostRatio * blocks) << "readline " << lines * 1000 << " ms, read-block and string-position "
                                        << blocks * 1000 << " ms";
}

// Runs kvrun on a program in the scratch folder, which is its working folder, its output going to
// other.out there; answers its exit code.
DWORD RunKvrun(const ScratchFolder& scratch, const std::string& program) {
  WriteWholeFile(scratch.File("other.kv"), program);
  HANDLE other = StartWithOutput("\"" + BuiltProgramPath("kvrun.exe") + "\" other.kv", scratch.Path(),
                                 scratch.File("other.out"));
  if (!other) return GetLastError();
  if (WaitForSingleObject(other, 60000) == WAIT_TIMEOUT) TerminateProcess(other, 99);
  DWORD code = 1;
  GetExitCodeProcess(other, &code);
  CloseHandle(other);
  return code;
}

// A program that opens the file of the name and writes the lines at its end: a line feed after each
// piece but the last.
std::string AppendingProgram(const char* name, std::initializer_list<const char*> pieces) {
  std::string program = std::string(kReaders[0]) + "\n" + kReaders[1] + "\n" + kReaders[2] + "\n" +
                        "(define f (make-instance file-class))\n(f (set 'pathname \"" + name +
                        "\") (set 'mode 'input-output) (link-object) (open))\n(f (set-stream-pos (f (get-stream-length))))\n";
  bool first = true;
  for (const char* piece : pieces) {
    if (!first) program += "(f (write-block (char 10) 1))\n";
    program += "(f (write-block \"" + std::string(piece) + "\" " + std::to_string(strlen(piece)) + "))\n";
    first = false;
  }
  return program + "(f (destroy-c))\n";
}

// The reader has read ahead a line and the start of the next when the other program appends the
// rest of it and another line; once the reader has met the end, the other program appends again.
TEST_F(FileReadingTest, LinesAnotherProgramAppendsAreReadNext) {
  TopLevelScope top;
  WriteWholeFile(scratch.File("growing.txt"), "one\nthr");
  DefineReaders("growing.txt");
  EvalText("(define reader (open-input file-name))");
  EXPECT_EQ(TextOf("(readline reader)"), "one");
  EXPECT_EQ(EvalText("(reader (end-of-stream?))"), NIL);
  ASSERT_EQ(RunKvrun(scratch, AppendingProgram("growing.txt", {"ee", "four", ""})), 0u)
      << ReadWholeFile(scratch.File("other.out"));
  EXPECT_EQ(TextOf("(readline reader)"), "three");
  EXPECT_EQ(TextOf("(readline reader)"), "four");
  EXPECT_EQ(EvalText("(reader (end-of-stream?))"), T);
  EXPECT_EQ(TextOf("(readline reader)"), "");
  EXPECT_EQ(EvalText("(readch reader)"), MakeFixnum(65535));
  ASSERT_EQ(RunKvrun(scratch, AppendingProgram("growing.txt", {"five", "six"})), 0u)
      << ReadWholeFile(scratch.File("other.out"));
  EXPECT_EQ(EvalText("(reader (end-of-stream?))"), NIL);
  EXPECT_EQ(EvalText("(reader (get-stream-length))"), MakeFixnum(23));
  EXPECT_EQ(TextOf("(readline reader)"), "five");
  EXPECT_EQ(EvalText("(reader (get-stream-pos))"), MakeFixnum(20));
  EXPECT_EQ(TextOf("(readline reader)"), "six");
  EXPECT_EQ(EvalText("(reader (end-of-stream?))"), T);
  EvalText("(reader (destroy-c))");
}

// The stream reads the first byte and with it the block of 16,384 bytes ahead; another program (a
// handle of the test's own, which no stream of the runtime knows) then changes the block's last byte
// and the byte after it. The last byte is read as it was until the stream is positioned again; the
// byte after it, beyond the block, is read new. A block of 4,096 bytes read the last byte new, and
// one of 32,768 the byte after it old.
TEST_F(FileReadingTest, AChangeWithinTheBlockReadAheadIsReadOncePositioned) {
  TopLevelScope top;
  const std::string path = scratch.File("block.txt");
  WriteWholeFile(path, std::string(40000, 'a'));
  DefineReaders("block.txt");
  EvalText("(define reader (open-input file-name))");
  EXPECT_EQ(EvalText("(readch reader)"), MakeFixnum('a'));
  HANDLE other = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_NE(SetFilePointer(other, 16383, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(WriteFile(other, "bb", 2, &written, nullptr) && written == 2);
  CloseHandle(other);
  EXPECT_EQ(EvalText("(reader (read-block (make-string 16382) 16382))"), MakeFixnum(16382));
  EXPECT_EQ(EvalText("(readch reader)"), MakeFixnum('a'));
  EXPECT_EQ(EvalText("(readch reader)"), MakeFixnum('b'));
  EvalText("(reader (set-stream-pos 16383))");
  EXPECT_EQ(EvalText("(readch reader)"), MakeFixnum('b'));
  EvalText("(reader (destroy-c))");
}

}  // namespace
