// Mutated style resources and old edit resources given to a styled text holding runs and pictures:
// each applies with the runs and records sound, or is refused with error 13 and the text unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "kernel/heap_blocks.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/style_resource_support.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

namespace {

constexpr int kDefaultMutants = 600;
// A fixed seed lets a failing mutant be reached again by its number; the seed is printed with the
// totals.
constexpr uint32_t kSeed = 40;

// Every pass of the loop works on the one view s1, whose text, runs and picture records Fresh sets
// anew, so what one mutant did to them is not the next one's start.
class StyledTextResourceMutationTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    QuietErrors();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 280))");
    Run("(define reds (make-instance Text-Style)) (reds (link-object)) (reds (set-text-style-color red))");
  }
  void TearDown() override {
    DeletePictureFile();
    PaintTest::TearDown();
  }
  // Twelve characters in three runs, with two records of one picture.
  ObjText* Fresh() {
    // Red over 2 to 6 splits the text into runs starting at 0, 2 and 6.
    Run("(s1 (set-text \"abcdefghijkl\" 12)) (s1 (set-text-style reds 2 6)) (s1 (set-selection 5 5))");
    ObjText* t = static_cast<ObjText*>(Window("s1"));
    Handle picture = HandleWith(FramedPicture(5, 6));
    t->AddPictureRecord(picture, 3, 4, 0);
    t->AddPictureRecord(picture, 7, 8, 2);
    // Both records are made from this one handle, which the test still owns and frees after the
    // second call.
    DisposeHandle(picture);
    return t;
  }
  // Two states compare equal when run starts and sizes, record starts, picture ids and alignments,
  // and the text length all agree; colours and characters are not part of it.
  static std::string State(const ObjText* t) {
    std::string out;
    for (uint32_t i = 0; i < t->RunCount(); i++)
      out += "(" + std::to_string(t->RunStart(i)) + " " + std::to_string(t->RunStyle(i)->size) + ")";
    for (uint32_t i = 0; i < t->LinkedCount(); i++) {
      const LinkedObjectRecord r = t->LinkedRecord(i);
      out += "[" + std::to_string(r.start) + " " + std::to_string(r.pictureId) + " " + std::to_string(r.alignment) + "]";
    }
    return out + std::to_string(t->buffer.Length());
  }
  // Destroyed with the fixture, so only after TearDown has deleted the picture file.
  ScratchFolder scratch;
};

TEST_F(StyledTextResourceMutationTest, MutantsApplyOrLeaveTheTextAlone) {
  Mutator mutator(kSeed);
  const std::vector<std::string> originals = StyleResourceOriginals();
  // The anchors 99 and 0xFFFFFFFF lie far past the twelve characters of the text.
  const std::vector<std::string> oldEdits = {OldEditBytes(true, {{0, "ABC"}, {5, "PICTURE"}, {99, ""}}),
                                             OldEditBytes(false, {{0, "AB"}, {2, "CDE"}, {0xFFFFFFFF, "F"}})};
  int applied = 0, refused = 0;
  const int mutants = MutantCount(kDefaultMutants);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < mutants && !HasFailure() && !MutationBudgetSpent("the styled text loop", i, mutants); i++) {
    SCOPED_TRACE(testing::Message() << "mutant " << i);
    ObjText* t = Fresh();
    const std::string before = State(t);
    // Passes 3, 7, 11 and so on take an old edit resource, the others a style resource.
    const bool oldEdit = i % 4 == 3;
    const std::string bytes =
        MutatedResource(mutator, oldEdit ? oldEdits[i % oldEdits.size()] : originals[i % originals.size()]);
    Handle h = HandleWith(bytes);
    // The error comes back as a record instead of ending the pass, so the handle is freed whether
    // the resource applied or not.
    const ErrorRecord error = QuietErrorOf([&] {
      if (oldEdit) t->ApplyOldEditResource(h);
      else t->ApplyStyleResource(h, 0, t->buffer.Length());
    });
    DisposeHandle(h);
    // Checked before the outcome is looked at, since a refused resource must leave sound runs too.
    ASSERT_EQ(RunFaults(t), "");
    if (error.code == 0) {
      applied++;
      continue;
    }
    // Only a style resource may be refused; an old edit resource has to apply however it was
    // mutated.
    ASSERT_FALSE(oldEdit) << "error " << error.code;
    ASSERT_EQ(error.code, 13);
    ASSERT_EQ(State(t), before);
    refused++;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%d mutants applied to a styled text (seed %u) in %.1f s: %d applied, %d refused with 13; guard %s\n",
         mutants, kSeed, seconds, applied, refused, HeapGuardMode() ? "on" : "off");
  // With no mutant applied, or none refused, one branch of the loop would have gone untested.
  EXPECT_GT(applied, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
