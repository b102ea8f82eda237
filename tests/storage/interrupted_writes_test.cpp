// Changes killed part-way (a file added as a resource among them): for every k up to the number of
// writes an operation makes, a child run of this program is ended at its k-th write (after writing
// half of it), all of them side by side on copies of their own; the file then opens with the old
// content or the new, byte for byte, and no journal is left.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/killed_writes.h"
#include "tests/support/resource_support.h"

namespace {

constexpr char kChildVariable[] = "KAVREL_WRITE_CHILD";

const std::vector<ForkResource> kResources = {
    {"TEXT", 128, "first", 0, "alpha"},
    {"TEXT", 129, "second", kResPurgeable, "0123456789"},
    {"PICT", 501, "", 0, std::string(300, 'p')},
    {"STR#", 1, "list", 0, std::string("\x00\x01\x03one", 6)},
};

void Resize(Handle h, const std::string& bytes) {
  SetHandleSize(h, static_cast<int32_t>(bytes.size()));
  memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  ChangedResource(h);
}

struct Operation {
  const char* name;
  void (*run)();
};

const Operation kOperations[] = {
    {"grown", [] {
       Resize(GetResource(Code("TEXT"), 128), std::string(60, 'g'));
       UpdateResFile(CurResFile());
     }},
    {"shrunk", [] {
       Resize(GetResource(Code("TEXT"), 129), "abc");
       UpdateResFile(CurResFile());
     }},
    {"added", [] {
       AddResource(HandleWith("added data"), Code("NEWT"), 5, Name(PString("new")));
       UpdateResFile(CurResFile());
     }},
    {"removed", [] {
       RmveResource(GetResource(Code("PICT"), 501));
       RmveResource(GetResource(Code("TEXT"), 129));
       UpdateResFile(CurResFile());
     }},
    {"added from a file", [] {
       ObjFile source;
       std::string path = std::string(CurrentResourceFile()->file->Spec().GetOSPath()) + ".source";
       source.FromFileSpec(FileSpec::FromOSPath(path.c_str()), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
       CopyBuffer buffer;
       bool sourceShort;
       AddResourceFrom(source, source.GetLength(), &buffer, Code("FILE"), 9, Name(PString("from a file")), &sourceShort);
     }},
    {"written", [] {
       Handle h = GetResource(Code("TEXT"), 128);
       Resize(h, std::string(80, 'w'));
       WriteResource(h);
     }},
};

using InterruptedWrites = ResourceTest;

// The child: "operation k path" in the environment.
TEST_F(InterruptedWrites, ChildRun) {
  const char* task = getenv(kChildVariable);
  if (!task) GTEST_SKIP() << "run by the other tests";
  int operation = 0, killAt = 0;
  char path[MAX_PATH] = {};
  ASSERT_EQ(sscanf(task, "%d %d %259[^\n]", &operation, &killAt, path), 3);
  KillAtWrite(killAt);
  ASSERT_GT(OpenPath(path), 0);
  kOperations[operation].run();
  ASSERT_EQ(ResError(), 0);
  StopCountingWrites();
  _exit(0);  // the change is made; nothing else is written
}

std::string ChildTask(int operation, int k, const std::string& path) {
  return std::to_string(operation) + " " + std::to_string(k) + " " + path;
}

TEST_F(InterruptedWrites, EveryKillLeavesTheOldOrTheNewFile) {
  const std::string old = BuildFork(kResources);
  const std::string path = scratch.File("changed.rsrc");
  WriteWholeFile(path + ".source", std::string(5000, 's'));
  // Each operation once in this process: the file it leaves and the number of its writes.
  constexpr int kOperationCount = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);
  std::vector<std::string> changed(kOperationCount);
  std::vector<int> totals(kOperationCount);
  for (int op = 0; op < kOperationCount; op++) {
    SCOPED_TRACE(kOperations[op].name);
    WriteWholeFile(path, old);
    KillAtWrite(0);
    ASSERT_GT(OpenPath(path), 0);
    kOperations[op].run();
    ASSERT_EQ(ResError(), 0);
    StopCountingWrites();
    changed[op] = ReadWholeFile(path);
    totals[op] = WritesCounted();
    CloseAllResFiles();
    ASSERT_NE(changed[op], old);
    ASSERT_GE(totals[op], 5);  // journal, data or header, map, length, journal removal
  }

  // Every kill point of every operation at once, each on a copy of its own.
  auto copyPath = [&](int op, int k) {
    return scratch.File("killed" + std::to_string(op) + "_" + std::to_string(k) + ".rsrc");
  };
  std::vector<std::string> tasks;
  for (int op = 0; op < kOperationCount; op++)
    for (int k = 1; k <= totals[op] + 1; k++) {
      WriteWholeFile(copyPath(op, k), old);
      WriteWholeFile(copyPath(op, k) + ".source", std::string(5000, 's'));
      tasks.push_back(ChildTask(op, k, copyPath(op, k)));
    }
  const std::vector<DWORD> codes = RunChildTests("InterruptedWrites.ChildRun", kChildVariable, tasks);
  size_t task = 0;
  for (int op = 0; op < kOperationCount; op++)
    for (int k = 1; k <= totals[op] + 1; k++, task++) {
      SCOPED_TRACE(std::string(kOperations[op].name) + ", killed at write " + std::to_string(k) + " of " +
                   std::to_string(totals[op]));
      const std::string copy = copyPath(op, k);
      EXPECT_EQ(codes[task], k <= totals[op] ? kKilledCode : 0u);
      int16_t refnum = OpenPath(copy);
      EXPECT_GT(refnum, 0) << ResError();
      CloseAllResFiles();
      std::string left = ReadWholeFile(copy);
      EXPECT_TRUE(left == old || left == changed[op]);
      if (k > totals[op]) {
        EXPECT_EQ(left, changed[op]);
      }
      EXPECT_FALSE(PathExists(copy + ".journal"));
    }
}

}  // namespace
