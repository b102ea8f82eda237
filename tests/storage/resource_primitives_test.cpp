// Resource primitives on real files: a resource larger than one copy buffer copied to a file in
// chunks and added back from it, whole after closing; the copy that stops part-way; a file added to
// a file that refuses the write, which leaves the file and the map as they were; a detached
// resource disposed by the collector; the result-code table of MapResError.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "storage/resource_primitives.h"
#include "tests/support/fork_builder.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/resource_support.h"

namespace {

constexpr uint32_t kLarge = 1200000;

std::string SeededBytes(uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::vector<int32_t> Integers(Value list) {
  std::vector<int32_t> numbers;
  for (; IsPair(list); list = Cdr(list)) numbers.push_back(ValueToLong(Car(list)));
  return numbers;
}

class ResourcePrimitivesTest : public ResourceTest {
 protected:
  void Define(const char* name, const std::string& text) {
    SetSymbolValue(InternSymbol(name), NewStringCopy(text.c_str()));
  }
};

TEST_F(ResourcePrimitivesTest, ALargeResourceGoesToAFileInChunksAndComesBack) {
  TopLevelScope top;
  const std::string data = SeededBytes(kLarge, 21);
  const std::string path = Fork("large.rsrc", BuildFork({{"BIGD", 128, "large", 0, data}}));
  ASSERT_GT(OpenPath(path), 0);
  Define("out", scratch.File("out.bin"));
  Define("back", scratch.File("back.bin"));
  EvalText("(define sizes nil)");
  EXPECT_EQ(EvalText("(getresource-into-file \"BIGD\" \"LARGE\" out (lambda (_n) (set! sizes (cons _n sizes))))"), T);
  EXPECT_EQ(Integers(EvalText("(reverse sizes)")), (std::vector<int32_t>{524288, 524288, 151424}));
  EXPECT_TRUE(ReadWholeFile(scratch.File("out.bin")) == data);
  // Copied without loading it: the resource's handle is still empty.
  SetResLoad(false);
  EXPECT_EQ(GetHandleSize(GetResource(Code("BIGD"), 128)), 0);
  SetResLoad(true);

  // Added from the file: the lookup reads its data from the fork, and it copies back the same.
  EvalText("(addresource out \"BIGD\" 129 \"again\")");
  ASSERT_EQ(ResError(), 0);
  EXPECT_EQ(ValueToLong(EvalText("(sizeresource (getresource \"BIGD\" 129))")), static_cast<int32_t>(kLarge));
  EXPECT_EQ(EvalText("(getresource-into-file \"BIGD\" 129 back nil)"), T);
  EXPECT_TRUE(ReadWholeFile(scratch.File("back.bin")) == data);
  // An empty file is an empty resource.
  WriteWholeFile(scratch.File("empty.bin"), "");
  Define("empty", scratch.File("empty.bin"));
  EvalText("(addresource empty \"BIGD\" 130 nil)");
  CloseAllResFiles();

  ASSERT_GT(OpenPath(path), 0);
  EXPECT_TRUE(ResourceData("BIGD", 129) == data);
  EXPECT_EQ(ResourceName(GetResource(Code("BIGD"), 129)), "again");
  EXPECT_EQ(ResourceData("BIGD", 130), "");
  EXPECT_TRUE(ResourceData("BIGD", 128) == data);
}

TEST_F(ResourcePrimitivesTest, ACopyThatStopsLeavesNoFileAndAMissingResourceMakesNone) {
  TopLevelScope top;
  const std::string path = Fork("large.rsrc", BuildFork({{"BIGD", 128, "", 0, SeededBytes(kLarge, 5)}}));
  ASSERT_GT(OpenPath(path), 0);
  Define("out", scratch.File("out.bin"));
  EXPECT_EQ(ValueToLong(EvalText("(catch 'stop (getresource-into-file \"BIGD\" 128 out (lambda (_n) (throw 'stop _n))))")),
            524288);
  EXPECT_FALSE(PathExists(scratch.File("out.bin")));
  EXPECT_EQ(EvalText("(getresource-into-file \"BIGD\" 999 out nil)"), NIL);
  EXPECT_FALSE(PathExists(scratch.File("out.bin")));
}

// The write is refused (a file opened for reading only): kernel error 36 with the code of a write
// permission error, and the resource is in neither the file nor the map.
TEST_F(ResourcePrimitivesTest, AFileAddedWhereTheWriteFailsLeavesFileAndMap) {
  const std::string fork = BuildFork({{"TEXT", 128, "", 0, "kept"}});
  const std::string path = Fork("read-only.rsrc", fork);
  ASSERT_GT(OpenPath(path, true), 0);
  WriteWholeFile(scratch.File("source.bin"), SeededBytes(3000, 7));
  Define("source", scratch.File("source.bin"));
  ExpectKernelError([] { EvalText("(addresource source \"DATA\" 1 \"new\")"); }, kErrInputOutput,
                    MakeFixnum(kResReadOnly));
  EXPECT_EQ(Count1Types(), 1);
  EXPECT_EQ(GetResource(Code("DATA"), 1), 0);
  EXPECT_EQ(ResourceData("TEXT", 128), "kept");
  CloseAllResFiles();
  EXPECT_TRUE(ReadWholeFile(path) == fork);
  EXPECT_FALSE(PathExists(path + ".journal"));
}

// Each answers the handle of a resource value that dies when it returns.
__attribute__((noinline)) Handle DetachedThroughADyingValue() {
  return GetRawHandle(EvalText("(let ((_r (getresource \"TEXT\" 128))) (detachresource _r) _r)"));
}
__attribute__((noinline)) Handle FoundThroughADyingValue() { return GetRawHandle(EvalText("(getresource \"TEXT\" 129)")); }

TEST_F(ResourcePrimitivesTest, ADetachedResourceIsTheCollectorsAndAFoundOneIsNot) {
  TopLevelScope top;
  ASSERT_GT(OpenPath(Fork("two.rsrc", BuildFork({{"TEXT", 128, "", 0, "alpha"}, {"TEXT", 129, "", 0, "beta"}}))), 0);
  Handle detached = DetachedThroughADyingValue();
  Handle found = FoundThroughADyingValue();
  EXPECT_EQ(HomeResFile(detached), -1);
  ScrubStack();
  CollectGarbage(true);
  EXPECT_FALSE(IsLiveHandle(detached));
  EXPECT_EQ(HandleBytes(found), "beta");
  EXPECT_EQ(HomeResFile(found), CurResFile());
}

TEST_F(ResourcePrimitivesTest, ResultCodesBecomeKernelErrors) {
  const Value culprit = InternSymbol("culprit");
  struct Case {
    int16_t code;
    int32_t error;
    bool culpritGiven;
  } cases[] = {
      {-43, kErrFileNotFound, true}, {-48, kErrFileExists, true}, {-47, kErrFileBusy, true},
      {-49, kErrFileBusy, true},     {-35, kErrVolumeLocked, true}, {-44, kErrVolumeLocked, true},
      {-46, kErrVolumeLocked, true}, {-33, kErrDiskFull, true},   {-34, kErrDiskFull, true},
      {-192, kErrInputOutput, false}, {-37, kErrInputOutput, false}, {1, kErrInputOutput, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ExpectKernelError([&] { MapResError(culprit, c.code); }, c.error, c.culpritGiven ? culprit : MakeFixnum(c.code));
  }
  MapResError(culprit, 0);
}


// Two programs making temporary resource files in one temporary folder at once: each file is made
// under a name that the other cannot take meanwhile, so none is refused and none is removed by the
// other program. This one makes and removes files until the other program, a kvrun child making
// 400, has ended.
TEST_F(ResourcePrimitivesTest, TwoProgramsMakeTemporaryResourceFilesAtOnce) {
  TopLevelScope top;
  const std::string makeOne =
      "(define (make-one) (let ((_p (create-resource-file nil \"KVRL\" \"RSRC\" nil t)))"
      " (and _p (file-remove _p nil))))\n";
  WriteWholeFile(scratch.File("other.kv"),
                 makeOne + "(define made 0)\n(repeat 400 (if (make-one) (set! made (+ made 1))))\nmade\n");
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE output = CreateFileA(scratch.File("other.out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = output;
  PROCESS_INFORMATION other;
  std::string command = "\"" + BuiltProgramPath("kvrun.exe") + "\" \"" + scratch.File("other.kv") + "\"";
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &other);
  CloseHandle(output);
  ASSERT_TRUE(started);
  EvalText(makeOne.c_str());
  int tried = 0, made = 0;
  const DWORD end = GetTickCount() + 60000;
  while (WaitForSingleObject(other.hProcess, 0) == WAIT_TIMEOUT && GetTickCount() < end) {
    tried++;
    made += EvalText("(make-one)") == T;
  }
  if (WaitForSingleObject(other.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(other.hProcess, 99);
  DWORD code = 1;
  GetExitCodeProcess(other.hProcess, &code);
  CloseHandle(other.hThread);
  CloseHandle(other.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(made, tried);
  std::string said = ReadWholeFile(scratch.File("other.out"));
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), "400") << said;
}

}  // namespace
