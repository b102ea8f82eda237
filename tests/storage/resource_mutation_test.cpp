// Seeded mutants of forks with several types, names, attributes and data, each opened and walked
// (types, resources, info, sizes, partial reads), every tenth also changed, updated and opened
// again. Each ends in resources or a result code; run with KAVREL_HEAP_GUARD, every handle ends
// at a page that faults when read past. KAVREL_MUTANTS sets the count (bench/resource_fuzz.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "kernel/heap_blocks.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"

namespace {

constexpr int kDefaultMutants = 4000;  // bench/resource_fuzz.sh runs 100,000
constexpr uint32_t kSeed = 17;

const std::set<int16_t> kKnownCodes = {0, -34, -36, -37, -108, -189, -190, -192, -193, -194, -196};

std::vector<ForkResource> Resources() {
  return {
      {"TEXT", 128, "first", kResPreload, "alpha"},
      {"TEXT", 129, "second", kResPurgeable, "0123456789"},
      {"PICT", 501, "", kResProtected, std::string(200, 'p')},
      {"STR#", 1, "list", 0, std::string("\x00\x02\x03one\x03two", 10)},
      {"clut", 8, "", kResPurgeable | kResPreload, std::string(24, 'c')},
      {"TEXT", 130, "", 0, "", false},
  };
}

// One to four changes, most of them in the map, some in the header, the data or the length; words
// and long words set to the edges of the map's counts and offsets.
MutationPlan ForkPlan(const std::string& fork) {
  MutationPlan plan;
  plan.longestRun = 8;
  plan.shortest = 16;
  plan.values.clear();
  for (uint32_t w : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFEu, 0xFFFFu, 12u, 28u, 30u}) plan.values.push_back(Big16(w));
  for (uint32_t l : {0u, 256u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFu, 0xFFFFFFFFu}) plan.values.push_back(Big32(l));
  const uint32_t mapOffset = Big32At(fork, 4);
  plan.focus = {{mapOffset, fork.size() - mapOffset}};
  return plan;
}

struct Tally {
  std::map<int16_t, int> refused;  // opens refused, by code
  int opened = 0, updated = 0, updateRefused = 0;
};

void ExpectKnown(const char* step) {
  EXPECT_TRUE(kKnownCodes.count(ResError())) << step << " left " << ResError();
}

// Every resource of the current file through every reading operation; partial reads go into a
// handle of exactly their size, so a write past it faults in guard mode.
void Walk() {
  for (int16_t t = 1; t <= Count1Types(); t++) {
    OSType type = Get1IndType(t);
    int16_t count = Count1Resources(type);
    for (int16_t i = 1; i <= count; i++) {
      Handle h = Get1IndResource(type, i);
      ExpectKnown("Get1IndResource");
      if (!h) continue;
      int16_t id;
      OSType gotType;
      uint8_t name[256];
      GetResInfo(h, &id, &gotType, name);
      GetResAttrs(h);
      int32_t size = SizeResource(h);
      ExpectKnown("SizeResource");
      if (name[0]) {
        std::string text(reinterpret_cast<char*>(name + 1), name[0]);
        Get1NamedResource(type, text.c_str());
      }
      Handle buffer = NewHandleOrError(16);
      ReadPartialResource(h, 0, HandleLock(buffer).Address(), size > 16 ? 16 : size < 0 ? 0 : size);
      ExpectKnown("ReadPartialResource");
      ReadPartialResource(h, size > 0 ? size - 1 : 0, HandleLock(buffer).Address(), 16);
      DisposeHandle(buffer);
      uint8_t string[256];
      if (type == FourCharCode("STR#")) GetIndString(string, id, 2);
      HomeResFile(h);
    }
  }
}

// Grows one resource, renames and removes others, adds one, then updates: a refused update leaves
// the file as it was; an accepted one leaves a fork that opens with every resource it lists.
void Change(Mutator& mutator, Tally& tally) {
  int16_t refnum = CurResFile();
  OSType type = Get1IndType(static_cast<int16_t>(1 + mutator.Below(static_cast<uint32_t>(Count1Types()))));
  Handle grown = Get1IndResource(type, 1);
  if (grown && !IsHandleEmpty(grown)) {
    SetHandleSize(grown, GetHandleSize(grown) + 1 + static_cast<int32_t>(mutator.Below(300)));
    ChangedResource(grown);
  }
  if (Handle renamed = Get1IndResource(type, 2)) SetResInfo(renamed, 77, Name(PString("renamed")));
  if (Handle removed = Get1IndResource(type, 3)) {
    RmveResource(removed);
    if (ResError() == kResOk) DisposeHandle(removed);
  }
  Handle added = HandleWith("added");
  AddResource(added, FourCharCode("NEWT"), 1, Name(PString("new")));
  if (ResError() != kResOk) DisposeHandle(added);
  ExpectKnown("changes");
  UpdateResFile(refnum);
  ExpectKnown("UpdateResFile");
  bool accepted = ResError() == kResOk;
  accepted ? tally.updated++ : tally.updateRefused++;
}

using ResourceMutation = ResourceTest;

TEST_F(ResourceMutation, MutantsEndInResourcesOrResultCodes) {
  const std::string plain = BuildFork(Resources());
  ForkShape shape;
  shape.listsInReverse = true;
  shape.spareSlots = 1;
  shape.unusedName = true;
  shape.emptyType = true;
  const std::string shaped = BuildFork(Resources(), shape);
  const std::string path = scratch.File("mutant.rsrc");

  const MutationPlan plainPlan = ForkPlan(plain), shapedPlan = ForkPlan(shaped);
  Mutator mutator(kSeed);
  Tally tally;
  const int mutants = MutantCount(kDefaultMutants);
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < mutants && !HasFailure() && !MutationBudgetSpent("the fork loop", n, mutants); n++) {
    WriteWholeFile(path, n % 2 ? mutator.Mutate(shaped, shapedPlan) : mutator.Mutate(plain, plainPlan));
    int16_t refnum = OpenPath(path);
    ExpectKnown("OpenResFile");
    if (refnum == -1) {
      tally.refused[ResError()]++;
      continue;
    }
    tally.opened++;
    Walk();
    if (n % 10 == 0) {
      Change(mutator, tally);
      bool accepted = ResError() == kResOk;
      CloseResFile(refnum);
      refnum = OpenPath(path);
      if (accepted) {
        EXPECT_GT(refnum, 0) << "mutant " << n << " updated, then failed to open: " << ResError();
      }
      if (refnum > 0) Walk();
    }
    if (refnum > 0) CloseResFile(refnum);
    ExpectKnown("CloseResFile");
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants (seed %u) in %.1f s: %d opened, %d updates made, %d refused;", mutants, kSeed, seconds,
         tally.opened, tally.updated, tally.updateRefused);
  for (const auto& code : tally.refused) printf(" %d refused with %d,", code.second, code.first);
  printf(" guard %s\n", HeapGuardMode() ? "on" : "off");
}

}  // namespace
