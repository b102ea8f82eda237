// The parts of a text view's state on their own: the gap buffer's steps (the gap kept across a
// growth, what an action inserted or deleted), the line table's records, and the selection's
// anchor and its drag pacing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/kernel_fixture.h"
#include "text/gap_buffer.h"
#include "text/line_table.h"
#include "text/text_selection.h"

namespace {

std::string Contents(const GapBuffer& buffer, uint32_t gapAt) {
  std::string s;
  for (uint32_t i = 0; i < buffer.Length(); i++) s += static_cast<char>(buffer.At(i, gapAt));
  return s;
}

// Inserts at the caret as an insertion action does; answers the caret after.
uint32_t Insert(GapBuffer& buffer, uint32_t caret, const std::string& bytes) {
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  buffer.EnsureGapRoom(n, caret);
  buffer.WriteIntoGap(caret, reinterpret_cast<const uint8_t*>(bytes.data()), n);
  buffer.CommitInsertion(n);
  return caret + n;
}

using GapBufferTest = KernelTest;

// Each case opens a gap in "hello" at a caret and inserts; a large insertion grows the buffer
// while the gap is open, and the bytes after the gap move with it.
TEST_F(GapBufferTest, InsertionsKeepTheBytesAroundTheGap) {
  struct Case {
    uint32_t caret;
    std::string inserted;
    std::string expected;
    uint32_t capacity;
  } cases[] = {
      {5, "", "hello", 16},
      {0, ">", ">hello", 16},
      {2, "--", "he--llo", 16},
      {3, std::string(40, 'x'), "hel" + std::string(40, 'x') + "lo", 16 + 40},
  };
  for (const Case& c : cases) {
    GapBuffer buffer;
    buffer.Open();
    buffer.OpenGap(0);
    Insert(buffer, 0, "hello");
    buffer.CloseGap(5);
    buffer.OpenGap(c.caret);
    const uint32_t caret = Insert(buffer, c.caret, c.inserted);
    EXPECT_EQ(Contents(buffer, caret), c.expected) << c.caret;
    EXPECT_EQ(buffer.InsertedInAction(), c.inserted.size()) << c.caret;
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.caret;
    buffer.CloseGap(caret);
    EXPECT_EQ(buffer.GapSize(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Storage()), buffer.Length()), c.expected);
  }
}

// A deletion opens the gap at its end and widens it backwards: the caret goes to its start.
TEST_F(GapBufferTest, DeletionWidensTheGapBeforeTheCaret) {
  GapBuffer buffer;
  buffer.Open();
  buffer.OpenGap(0);
  Insert(buffer, 0, "hello");
  buffer.CloseGap(5);
  buffer.OpenGap(3);
  buffer.CommitDeletion(2);
  EXPECT_EQ(Contents(buffer, 1), "hlo");
  EXPECT_EQ(buffer.DeletedInAction(), 2u);
  buffer.CloseGap(1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Storage()), buffer.Length()), "hlo");
}

TEST(LineTableTest, RecordsMoveWithInsertionsShiftsAndTheEnd) {
  LineTable lines;
  lines.Reset(5);
  EXPECT_EQ(lines.Count(), 1u);
  EXPECT_EQ(lines[0].kind, 5);
  EXPECT_EQ(lines[1].kind, 5);
  lines.InsertRecord(1);
  lines.SetStart(1, 4);
  EXPECT_EQ(lines.Count(), 2u);
  lines.ShiftStartsFrom(1, 3);
  EXPECT_EQ(lines[0].start, 0);
  EXPECT_EQ(lines[1].start, 7);
  EXPECT_EQ(lines[2].start, 3) << "the end record moves too";
  lines.KeepRecordAfter(4);
  lines.EndAt(1, 10);
  EXPECT_EQ(lines.Count(), 1u);
  EXPECT_EQ(lines[1].start, 10);
  EXPECT_EQ(lines.EnterWalks(2), 0u);
  EXPECT_EQ(lines.WalkDepth(), 2u);
  lines.LeaveWalks(0);
  EXPECT_EQ(lines.WalkDepth(), 0u);
}

TEST(TextSelectionTest, TheAnchorStaysWhereTheSelectionBegan) {
  TextSelection selection;
  selection.Select(9, 4);
  EXPECT_EQ(selection.Start(), 4u);
  EXPECT_EQ(selection.End(), 9u);
  EXPECT_EQ(selection.Anchor(), 9u);
  EXPECT_EQ(selection.MovingEnd(), 4u);
  selection.Select(4, 9);
  EXPECT_EQ(selection.Anchor(), 4u);
  EXPECT_EQ(selection.MovingEnd(), 9u);
  selection.CollapseToStart();
  EXPECT_TRUE(selection.Empty());
  EXPECT_EQ(selection.End(), 4u);
}

// A drag resting outside its view scrolls at most once a tick, each view at its own pace.
TEST(TextSelectionTest, DragScrollsAreDueOnceATickPerView) {
  TextSelection first, second;
  EXPECT_TRUE(first.DragScrollDue(10));
  EXPECT_FALSE(first.DragScrollDue(10));
  EXPECT_FALSE(first.DragScrollDue(11));
  EXPECT_TRUE(second.DragScrollDue(11));
  EXPECT_TRUE(first.DragScrollDue(12));
}

}  // namespace
