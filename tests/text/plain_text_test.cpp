// Plain text views from Kavrel and natively: the buffer's growth, the line table, points and
// offsets, the primitives and their bounds, undo records, the text as an output stream, drawing
// and the caret.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/reader.h"
#include "kernel/symbol.h"
#include "kernel/send.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/plain_text.h"

namespace {

// The pixels of a rect of a window's client area that are not white; with `right`, the column
// after the rightmost of them (the rect's left when none) instead.
int Ink(HWND hwnd, const RECT& r, bool right = false) {
  // Pixels are taken row by row, so i % width is a pixel's column counted from the rect's left
  // edge.
  const int width = r.right - r.left;
  const std::vector<uint32_t> pixels = ClientPixels(hwnd, r);
  int ink = 0;
  // Holds one more than the rightmost inked column, so 0 still means no ink. With r.left 0 and the
  // last ink in column 87 the answer is 88; a blank rect answers r.left.
  int edge = 0;
  for (size_t i = 0; i < pixels.size(); i++) {
    bool dark = pixels[i] != 0xFFFFFF;
    ink += dark;
    if (dark) edge = std::max(edge, static_cast<int>(i % width) + 1);
  }
  return right ? r.left + edge : ink;
}

// Gives each test a fresh window w holding one view, t1, already painted, and ways to reach the
// native object behind a variable and to read the undo records the view has handed out. Tests mix
// calls in the language with direct calls on the object, so both sides are checked against the
// same state.
class PlainTextTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 300 200))");
    // The numbers are top, left, width and height, while points passed as pairs are (y . x). At 13
    // pixels a line, the view's 130 pixels hold exactly ten lines.
    Run("(define t1 (text-view 't1 w 0 0 200 130))");
    Repaint();
  }
  // The cast is unchecked: the variable must name a live plain text view, and the pointer must not
  // be used after that view is destroyed.
  ObjPlainText* Text(const char* variable = "t1") { return static_cast<ObjPlainText*>(Window(variable)); }
  // The undo records handed to the language, oldest first: each chain as [(kind offset length bytes)...].
  std::string Records() {
    std::vector<std::string> chains;
    // The list has the newest chain first; inserting each string at the front of chains turns that
    // round. Inside a chain the order is kept as linked, with the newest record first.
    for (Value list = GetSymbolValue(InternSymbol("undos")); IsPair(list); list = Cdr(list)) {
      std::string chain = "[";
      for (TextUndo* r = static_cast<TextUndo*>(CppObjectOf(GetCppPeer(Car(list)))); r; r = r->next) {
        std::string bytes(static_cast<size_t>(r->length), ' ');
        // A record of length 0 has no bytes to copy, so its handle is not locked.
        if (r->length) {
          memcpy(&bytes[0], HLock(r->saved), r->length);
          HUnlock(r->saved);
        }
        chain += "(" + std::to_string(r->kind) + " " + std::to_string(r->offset) + " " + std::to_string(r->length) +
                 " " + bytes + ")";
      }
      chains.insert(chains.begin(), chain + "]");
    }
    // Empties the list, so each call answers only what was handed out since the previous one. A
    // test that needs a chain afterwards must take it from undos before calling this.
    Run("(reset-undos)");
    std::string out;
    for (const std::string& c : chains) out += c;
    return out;
  }
};

// The buffer needs one byte more than the text. 999 + 1 bytes do not fit in 1000, which grows by
// half to 1500; 2048 grows to 3072; 2047 + 5000 is beyond one step, so the capacity becomes just
// what is needed, 7048. From 16, 15 bytes still fit and 16 do not.
TEST_F(PlainTextTest, TheBufferGrowsByHalfThenByKilobytes) {
  struct Case {
    int textLength;  // set first: the capacity is then one more
    int inserted;
    uint32_t capacity;
  } cases[] = {
      {999, 1, 1500}, {2047, 1, 3072}, {2047, 5000, 7048}, {0, 15, 16}, {0, 16, 32},
  };
  for (const Case& c : cases) {
    // A new view for each case, so that the capacity reached by one case cannot hide the growth of
    // the next.
    Run("(define t3 (text-view 't3 w 0 0 50 50))");
    ObjPlainText* t = Text("t3");
    std::string bytes(c.textLength, 'a');
    t->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), c.textLength);
    // Setting an empty text leaves the capacity at 16 instead of length plus one.
    EXPECT_EQ(t->buffer.Capacity(), c.textLength ? static_cast<uint32_t>(c.textLength + 1) : 16u);
    Run("(t3 (insert-string (make-string " + std::to_string(c.inserted) + ")))");
    EXPECT_EQ(t->buffer.Capacity(), c.capacity) << c.textLength << " + " << c.inserted;
    EXPECT_EQ(t->buffer.Length(), static_cast<uint32_t>(c.textLength + c.inserted));
    Run("(t3 (destroy))");
  }
}

// Characters 13, 3 and 11 each end a line. The ending character takes up an offset but is not
// counted in the line's length: in "ab" followed by two returns the lines start at 0, 3 and 4,
// with lengths 2, 0 and 0. A text ending in a return therefore has an empty last line, and an
// empty text has one line.
TEST_F(PlainTextTest, LineTables) {
  struct Case {
    const char* setup;
    const char* answers;  // per line: (start length)
  } cases[] = {
      {"(t1 (set-text \"\" 0))", "((0 0))"},
      {"(t1 (set-text (string-append \"a\" (char 13)) 2))", "((0 1) (2 0))"},
      {"(t1 (set-text (string-append \"a\" (char 3) \"b\" (char 11) \"c\") 5))", "((0 1) (2 1) (4 1))"},
      {"(t1 (set-text (string-append \"ab\" (char 13) (char 13)) 4))", "((0 2) (3 0) (4 0))"},
  };
  for (const Case& c : cases) {
    Run(c.setup);
    ObjPlainText* t = Text();
    std::string lines = "(";
    for (uint32_t i = 0; i < t->lines.Count(); i++)
      lines += std::string(i ? " " : "") + "(" + std::to_string(t->lines[i].start) + " " +
               std::to_string(t->LineLength(i)) + ")";
    EXPECT_EQ(lines + ")", c.answers) << c.setup;
    // get-height takes line numbers from 1 with both ends included, so 1 to the number of lines is
    // the whole text at 13 pixels a line.
    EXPECT_EQ(Run("(list (t1 (get-nb-lines)) (t1 (get-height 1 (t1 (get-nb-lines)))))"),
              "(" + std::to_string(t->lines.Count()) + " " + std::to_string(13 * t->lines.Count()) + ")");
  }
}

// ClampedAnchorY holds a line's edge between -32658 and 32657, while LineAnchorY answers the true
// position.
TEST_F(PlainTextTest, AnchorsAreClampedForInvalidation) {
  ObjPlainText* t = Text();
  t->scroll.SetV(40000);
  EXPECT_EQ(t->ClampedAnchorY(0, kAnchorTop), -32658);
  t->scroll.SetV(0);
  std::string returns(3000, '\r');
  t->SetText(reinterpret_cast<const uint8_t*>(returns.data()), 3000);
  EXPECT_EQ(t->ClampedAnchorY(2999, kAnchorBottom), 32657);
  EXPECT_EQ(t->LineAnchorY(2999, kAnchorBottom), 3000 * 13);
  EXPECT_EQ(t->lines.Count(), 3001u);
}

// In this text the return is at offset 4, "ef" starts at 5 and the end is 7. A click to the right
// of the first line must answer 4, before the return, and not 5, which is already on the next
// line.
TEST_F(PlainTextTest, PointsAndOffsets) {
  Run("(t1 (set-text (string-append \"abcd\" (char 13) \"ef\") 7))");
  ObjPlainText* t = Text();
  // The width of the first letter also serves for the second, inside which the midpoint is placed.
  int32_t w = t->ColumnX(0, 1) - t->ColumnX(0, 0);
  // With three pixels or more, the midpoint and the pixel after it both lie strictly inside the
  // letter.
  ASSERT_GT(w, 2);
  int32_t mid = t->ColumnX(0, 1) + w / 2;  // a boundary's distance from both neighbours
  struct Case {
    int32_t x, y;
    const char* offset;
  } cases[] = {
      {t->ColumnX(0, 1) + w / 2 - (w % 2 ? 0 : 0), 5, "1"},  // just at the midpoint: the left boundary
      {mid + 1, 5, "2"},
      {5, -20, "0"},                                        // above the view at the top
      {5, 500, "7"},                                        // below the last line: its end
      {500, 5, "4"},                                        // right of a line: its end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("(t1 (get-offset " + std::to_string(c.x) + " " + std::to_string(c.y) + "))"), c.offset)
        << c.x << "," << c.y;
    // The same point as one pair, vertical part first, with nil as the second argument; both forms
    // must agree.
    EXPECT_EQ(Run("(t1 (get-offset (cons " + std::to_string(c.y) + " " + std::to_string(c.x) + ") nil))"), c.offset);
  }
  // The vertical part of a point is the bottom of its line: offset 5 opens the second line, so it
  // is 26 and not 13.
  EXPECT_EQ(Run("(t1 (get-point 5))"), "(26 . " + std::to_string(t->ColumnX(1, 0)) + ")");
  EXPECT_EQ(Run("(t1 (get-bounds-rect 1 2 :top))"), "0");
  EXPECT_EQ(Run("(t1 (get-bounds-rect 1 6 :bottom))"), "13");  // cut to the first line
}

TEST_F(PlainTextTest, Primitives) {
  // The rows run in order on one view and build on each other. A return followed by a line feed is
  // stored as the return alone, so four characters give length 3. The count 10 for a string of
  // three is refused and leaves the earlier text. Replacing offset 4 by 65 turns the final d of
  // "ab\rcd" into A.
  struct Case {
    const char* form;
    const char* answer;
  } cases[] = {
      // A view just opened has the metrics of an empty line.
      {"(list (t1 (get-height 1 1)) (t1 (get-ascent 0)) (t1 (get-point 0)))", "(13 10 (13 . 0))"},
      {"(t1 (set-text (string-append \"a\" (char 13) (char 10) \"b\") 4))", "t"},
      {"(t1 (get-length))", "3"},
      {"(t1 (get-content))", "a\rb"},
      {"(t1 (set-text \"abc\" 10))", ""},
      {"(t1 (get-content))", "a\rb"},
      {"(t1 (set-text (string-append \"ab\" (char 13) \"cd\") 5))", "t"},
      {"(list (t1 (get-height 1 2)) (t1 (get-height 0 2)) (t1 (get-height 2 0)) (t1 (get-height 2 2)))",
       "(26 0 0 13)"},
      {"(list (t1 (get-line 4)) (t1 (get-line 99)) (t1 (get-line-offset 1)) (t1 (get-ascent 1)) (t1 (get-char 4)))",
       "(1 1 3 10 100)"},
      // Offsets past the text and lines past the table.
      {"(t1 (get-char 5))", ""},
      {"(t1 (get-line-offset 2))", ""},
      {"(t1 (get-height 1 3))", ""},
      {"(t1 (get-ascent 2))", ""},
      {"(t1 (get-point 6))", ""},
      {"(t1 (get-bounds-rect 0 6 :top))", ""},
      {"(t1 (invert-bounds 0 6))", ""},
      {"(t1 (ed-replace-char 5 65))", ""},
      {"(t1 (ed-replace-char 4 65))", ""},
      {"(t1 (get-content))", "ab\rcA"},
      {"(begin (t1 (set-selection 1 99)) (t1 (get-selection)))", "(1 . 5)"},
      {"(begin (t1 (set-selection '(3 . 2) nil)) (list (t1 (get-start)) (t1 (get-end))))", "(2 3)"},
      {"(begin (t1 (set-stream-pos 3)) (list (t1 (get-stream-pos)) (t1 (get-selection))))", "(3 (3 . 3))"},
      {"(t1 (set-stream-pos 6))", ""},
      {"(t1 (get-char -1))", ""},
      {"((obj-plain-text refresh-stream))", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.form), c.answer) << c.form;
  // A NUL is dropped, and the answer says so.
  const uint8_t withNul[] = {'a', 0, 'b', '\n'};
  EXPECT_FALSE(Text()->SetText(withNul, 4));
  // A line feed with no return before it is stored as a return.
  EXPECT_EQ(Run("(t1 (get-content))"), "ab\r");
  // One entry for each refused row, in the order they ran, with the argument at fault as the last
  // item. For (get-height 1 3) that is 3, the line that does not exist. The dropped NUL adds no
  // entry.
  EXPECT_EQ(Log(), "((error 2 10) (error 2 5) (error 2 2) (error 2 3) (error 2 2) (error 2 6) (error 2 6) (error 2 6) "
                   "(error 2 5) (error 2 6) (error 2 -1))");
}

// Line lengths go on past 65535, but x positions along a line stop there. Typing at the far end
// and at the start must still reach the right characters.
TEST_F(PlainTextTest, ALineOfSeventyThousandCharacters) {
  ObjPlainText* t = Text();
  std::string line(70000, 'a');
  t->SetText(reinterpret_cast<const uint8_t*>(line.data()), 70000);
  EXPECT_EQ(t->LineLength(0), 70000u);
  EXPECT_EQ(Run("(t1 (get-point 70000))"),
            "(13 . " + std::to_string(65535 + t->rects.ViewRect().left - t->scroll.H()) + ")");
  // The caret goes behind the last character, so the typed 98 lands at offset 70000 and the caret
  // moves on to 70001.
  Run("(t1 (set-selection 70000 70000)) (t1 (text-key-down 98))");
  EXPECT_EQ(Run("(list (t1 (get-length)) (t1 (get-char 70000)) (t1 (get-start)))"), "(70001 98 70001)");
  // Typing at offset 0 pushes the whole line along: the new 99 comes first and the old first
  // character follows at 1.
  Run("(t1 (set-selection 0 0)) (t1 (text-key-down 99))");
  EXPECT_EQ(Run("(list (t1 (get-char 0)) (t1 (get-char 1)) (t1 (get-nb-lines)))"), "(99 97 1)");
}

// Counts and offsets past the small integers (8,388,607) are big integers: a text of 9 MB is set,
// selected, read, typed into and grown through them, at both sides of 8 MiB; past the text, a
// negative number, more than the longest text and more than 32 bits are refused with error 2.
TEST_F(PlainTextTest, ATextPastEightMebibytes) {
  constexpr uint32_t kLength = 9 * 1024 * 1024;
  std::string bytes(kLength, 'a');
  for (uint32_t i = 63; i < kLength; i += 64) bytes[i] = '\r';
  // The pointer leads into the string's own storage, so bytes must stay alive and unresized as
  // long as the rows use big.
  SetSymbolValue(InternSymbol("big"), NewGenericPointer(&bytes[0]));
  struct Case {
    const char* form;
    const char* answer;
  } cases[] = {
      {"(t1 (set-text big 9437184))", "t"},
      {"(list (t1 (get-length)) (t1 (get-nb-lines)) (t1 (get-line-offset 147455)))", "(9437184 147457 9437120)"},
      {"(begin (t1 (set-selection 8388607 8388608)) (t1 (get-selection)))", "(8388607 . 8388608)"},
      {"(begin (t1 (set-selection '(9437184 . 8388609) nil)) (list (t1 (get-start)) (t1 (get-end))))",
       "(8388609 9437184)"},
      {"(list (t1 (get-line 8388608)) (t1 (get-char 8388606)) (t1 (get-char 8388607)))", "(131072 97 13)"},
      {"(list (t1 (get-point 8388608)) (t1 (get-bounds-rect 8388608 8388610 :top)))", "((1703949 . 0) 1703936)"},
      {"(begin (t1 (set-selection 9000000 9000000)) (t1 (text-key-down 98)) "
       "(list (t1 (get-length)) (t1 (get-char 9000000)) (t1 (get-start))))",
       "(9437185 98 9000001)"},
      {"(begin (t1 (ed-replace-char 8388608 99)) (t1 (invert-bounds 8388608 9437185)) (t1 (get-char 8388608)))", "99"},
      {"(begin (t1 (set-stream-pos 9437185)) (t1 (get-stream-pos)))", "9437185"},
      {"(begin (t1 (insert-buffer big 8388608)) (t1 (get-length)))", "17825793"},
      // The longest text a view holds is taken, and a selection there ends at the text's end.
      {"(begin (t1 (set-selection 0 2147483632)) (t1 (get-selection)))", "(0 . 17825793)"},
  };
  // The rows share one text, so their order matters: one typed character makes 9437185, and
  // inserting 8388608 bytes more makes 17825793, the length that the refused rows below start
  // from.
  for (const Case& c : cases) EXPECT_EQ(Run(c.form), c.answer) << c.form;
  // Empties the log, so that the comparison after the refused rows sees their errors alone.
  Log();  // the paints so far
  // An offset equal to the length has no character, so get-char refuses it. 2147483633 is one more
  // than the largest count accepted. The last row shows that none of the refusals changed the
  // text.
  const Case refused[] = {
      {"(t1 (get-char 17825793))", ""},
      {"(t1 (set-selection -8388609 0))", ""},
      {"(t1 (set-selection 0 2147483633))", ""},
      {"(t1 (set-text big 2147483633))", ""},
      {"(t1 (set-text big 4294967296))", ""},
      {"(t1 (get-length))", "17825793"},
  };
  for (const Case& c : refused) EXPECT_EQ(Run(c.form), c.answer) << c.form;
  EXPECT_EQ(Log(), "((error 2 17825793) (error 2 -8388609) (error 2 2147483633) (error 2 2147483633) "
                   "(error 2 4294967296))");
}

// A record is (kind offset length bytes), with kind 1 for inserted and 2 for deleted text. Keys
// typed in a row gather in one open record, which is handed to the language only when something
// closes it, such as a click, a change from typing to deleting, or stop-current-undo.
TEST_F(PlainTextTest, UndoRecords) {
  Run("(define u (text-view 'u w 150 0 50 20 :save-undo? t))");
  // Recording is off unless asked for, and a view that records still has nothing to undo before
  // its first change.
  EXPECT_EQ(Run("(list (u (get-save-undo?)) (t1 (get-save-undo?)) (u (can-undo?)))"), "(t () ())");
  Run("(u (text-key-down 97))");
  EXPECT_EQ(Run("(u (can-undo?))"), "t");
  Run("(u (destroy))");
  // Drops what was logged so far; the errors counted further down must be those of this test's two
  // refused replays only.
  Log();
  Run("(t1 (set-save-undo? t))");
  Run("(t1 (text-key-down 97)) (t1 (text-key-down 98)) (t1 (text-key-down 99))");
  // The three letters are still in the open record, so nothing has been handed out.
  EXPECT_EQ(Records(), "");
  // The click closes the open record, which comes out as one insertion of three bytes.
  Run("(t1 (mouse-down-c 0 0)) (t1 (mouse-up-c 0 0))");
  EXPECT_EQ(Records(), "[(1 0 3 abc)]");

  Run("(t1 (set-text \"\" 0)) (t1 (text-key-down 97)) (t1 (text-key-down 98)) (t1 (text-backspace))");
  // The backspace closes the typing record with both letters in it and opens a deletion of its
  // own, which is not handed out yet.
  EXPECT_EQ(Records(), "[(1 0 2 ab)]");
  // The second backspace joins the first. It removes a in front of the b already taken, so the
  // record moves back to offset 0 and holds its bytes in text order, "ab".
  Run("(t1 (text-backspace)) (t1 (stop-current-undo))");
  EXPECT_EQ(Records(), "[(2 0 2 ab)]");

  Run("(t1 (set-text \"hello\" 5))");
  // Everything done inside group-actions forms one chain: "el" is deleted from offset 1, then
  // "XYZ" is inserted there.
  Run("(t1 (group-actions (lambda () (t1 (set-selection 1 3)) (t1 (clear)) (t1 (insert-string \"XYZ\")))))");
  EXPECT_EQ(Run("(t1 (get-content))"), "hXYZlo");
  // Taken before Records empties the list, because the replays below need this chain.
  Run("(define chain (car undos))");
  EXPECT_EQ(Records(), "[(1 1 3 XYZ)(2 1 2 el)]");
  // Undoing goes from the newest record to the oldest: "XYZ" is removed from offset 1, giving
  // "hlo", then "el" is put back. In the other order the three bytes removed would be "elX".
  Run("(t1 (execute-undo chain))");
  EXPECT_EQ(Run("(t1 (get-content))"), "hello");
  // Redoing goes the other way, oldest record first: "el" is deleted, then "XYZ" is inserted.
  Run("(t1 (redo-undo chain))");
  EXPECT_EQ(Run("(t1 (get-content))"), "hXYZlo");
  EXPECT_EQ(Records(), "");  // replaying makes no records

  // A record that does not fit the text: error 2, nothing changed.
  Run("(t1 (set-text \"ab\" 2)) (t1 (execute-undo chain))");
  // Undoing would have to remove three bytes from offset 1, and this text has only two bytes in
  // all.
  EXPECT_EQ(Run("(t1 (get-content))"), "ab");
  // Redoing begins with deleting two bytes at offset 1, which an empty text does not have.
  Run("(t1 (set-text \"\" 0)) (t1 (redo-undo chain))");
  EXPECT_EQ(Run("(t1 (get-content))"), "");
  Run("(define errors (take-log))");
  // The log holds exactly two errors, and the second item of each is its code, 2.
  EXPECT_EQ(Run("(list (length errors) (car (cdr (car errors))) (car (cdr (car (cdr errors)))))"), "(2 2 2)");

  // With recording off, typing leaves nothing that stop-current-undo could hand out.
  Run("(t1 (set-save-undo? nil)) (t1 (text-key-down 97)) (t1 (stop-current-undo))");
  EXPECT_EQ(Run("(t1 (can-undo?))"), "()");
  EXPECT_EQ(Records(), "");

  // Typing inside without-undo is closed unrecorded when it ends.
  Run("(t1 (set-save-undo? t)) (t1 (set-text \"\" 0))");
  Run("(t1 (without-undo (lambda () (t1 (text-key-down 120)))))");
  // The x typed before stays at offset 0, so y is recorded alone at offset 1. Had the earlier
  // typing stayed open, the record would be one insertion of "xy" at 0.
  Run("(t1 (text-key-down 121)) (t1 (stop-current-undo))");
  EXPECT_EQ(Records(), "[(1 1 1 y)]");
}

// princ ends its output with a return and prin does not, which is why the expected texts below
// differ in their ends.
TEST_F(PlainTextTest, OutputStream) {
  Run("(define t2 (text-view 't2 w 140 0 200 40))");
  // Refreshes sent since the last call, paints left out.
  auto refreshes = [this] {
    std::string log = Log(), out;
    for (size_t at = log.find("(refresh "); at != std::string::npos; at = log.find("(refresh ", at + 1))
      out += log.substr(at, log.find(')', at) - at + 1);
    return out;
  };
  // Drops the refreshes logged while the views were being made.
  refreshes();
  Run("(princ \"hello\" t1)");
  EXPECT_EQ(Run("(t1 (get-content))"), "hello\r");
  EXPECT_EQ(refreshes(), "(refresh t1)");
  // 301 bytes: three full buffers and the rest, each flush refreshed.
  Run("(princ \"" + std::string(300, 'x') + "\" t1)");
  EXPECT_EQ(Run("(t1 (get-content))"), "hello\r" + std::string(300, 'x') + "\r");
  EXPECT_EQ(refreshes(), "(refresh t1)(refresh t1)(refresh t1)(refresh t1)");
  // Clears the long text, so that the next comparison can be made on the view's whole content.
  Run("(t1 (set-text \"\" 0))");
  // What an object's print-self writes to another view lands there, and only there.
  Run("(define obj (new-class 'obj))");
  // While t1 is being printed to, this object's print-self writes to t2 and then answers the
  // string that t1 shows for it.
  Run("(obj (define (print-self) (prin \"inner\" t2) \"O\"))");
  Run("(princ (list 1 (make-instance obj)) t1)");
  std::string t1 = Run("(t1 (get-content))"), t2 = Run("(t2 (get-content))");
  EXPECT_EQ(t1, "(1 O)\r");
  // print-self may run more than once for one princ, so t2 must hold one or more whole copies of
  // "inner" and nothing else.
  EXPECT_FALSE(t2.empty());
  for (size_t at = 0; at < t2.size(); at += 5) EXPECT_EQ(t2.substr(at, 5), "inner") << t2;
  // A view destroyed with bytes pending takes them along.
  Run("(prin \"zz\" t2) (t2 (destroy)) (princ \"k\" t1)");
  // The "zz" still pending for t2 must not turn up in the output of the next view printed to.
  EXPECT_EQ(Run("(t1 (get-content))"), "(1 O)\rk\r");
}

TEST_F(PlainTextTest, AdjustScrollAfterTyping) {
  // Makes the view's adjust-scroll calls show up in the log.
  Run("(set! note-adjust t)");
  Run("(t1 (text-key-down 97))");
  EXPECT_EQ(Log(), "((adjust-scroll t1))");
  // With drawing off the key asks for no adjustment; the one that is due comes when drawing is
  // switched on again.
  Run("(t1 (set-drawing? nil)) (t1 (text-key-down 97))");
  EXPECT_EQ(Log(), "()");
  EXPECT_EQ(Run("(t1 (get-drawing?))"), "()");
  Run("(t1 (set-drawing? t))");
  EXPECT_EQ(Log(), "((adjust-scroll t1))");
}

// Drawing: structure, not glyphs.
TEST_F(PlainTextTest, PasswordCharactersDrawTheirOwnInk) {
  Run("(define p1 (text-view 'p1 w 0 0 200 20 :erase? t)) (define p2 (text-view 'p2 w 30 0 200 20 :erase? t))");
  // The password character is set after the text, so update-lines is called before anything is
  // measured: the x positions must be those of the stars, not of "abc".
  Run("(p1 (set-text \"abc\" 3)) (p1 (set-password-char 42)) (p1 (update-lines))");
  Run("(p2 (set-text \"***\" 3))");
  Run("(p1 (inval-view)) (p2 (inval-view))");
  Repaint();
  RECT line = {0, 0, 200, 13};
  int stars = Ink(Hwnd("p2"), line);
  // Without this check two blank views would pass the comparison that follows.
  EXPECT_GT(stars, 0);
  EXPECT_EQ(Ink(Hwnd("p1"), line), stars);
  // get-point must agree as well, so the caret of the masked view stands where the stars end.
  EXPECT_EQ(Run("(list (p1 (get-password-char)) (p1 (get-point 3)) (p2 (get-point 3)))"),
            "(42 " + Run("(p2 (get-point 3))") + " " + Run("(p2 (get-point 3))") + ")");
}

// A height of 20 holds one line of 13 pixels and 7 pixels of the second. W has ink in its upper
// part, so those 7 rows show whether the second line was drawn.
TEST_F(PlainTextTest, FullLineOnlyLeavesAPartialLastLineBlank) {
  Run("(define f1 (text-view 'f1 w 0 0 200 20 :erase? t))");
  Run("(define f2 (text-view 'f2 w 30 0 200 20 :erase? t :full-line-only? t))");
  for (const char* v : {"f1", "f2"}) Run(std::string("(") + v + " (set-text (string-append \"WW\" (char 13) \"WW\") 5))");
  Repaint();
  RECT first = {0, 0, 200, 13}, partial = {0, 13, 200, 20};
  EXPECT_GT(Ink(Hwnd("f1"), first), 0);
  EXPECT_GT(Ink(Hwnd("f1"), partial), 0);
  // The whole first line must be drawn alike in both views; the option affects only the line that
  // is cut off.
  EXPECT_EQ(Ink(Hwnd("f2"), first), Ink(Hwnd("f1"), first));
  EXPECT_EQ(Ink(Hwnd("f2"), partial), 0);
  EXPECT_EQ(Run("(f2 (get-full-line-only?))"), "t");
}

TEST_F(PlainTextTest, ACaretScrolledOutWaitsAway) {
  Run("(t1 (set-text (string-append \"a\" (char 13) \"b\" (char 13) \"c\") 5))");
  Run("(set-focus t1)");
  // The focus change arrives through window messages, which have to be handled before the caret is
  // looked at.
  Pump();
  ObjPlainText* t = Text();
  // GetCaretPos tells something about this view only while it has the focus and its caret exists,
  // so the test stops here otherwise.
  ASSERT_TRUE(t->caret.Focused());
  ASSERT_TRUE(t->caret.Made());
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, t->rects.ViewRect().left);
  EXPECT_EQ(p.y, 0);
  // Offset 2 opens the second line, whose top is at 13.
  Run("(t1 (set-selection 2 2))");
  GetCaretPos(&p);
  EXPECT_EQ(p.y, 13);
  // Scrolled by 30, the caret's line runs from -17 to -4, wholly above the view. The caret is kept
  // but parked far outside, and scrolling back restores its place.
  Run("(t1 (scroll 0 30 t))");
  GetCaretPos(&p);
  EXPECT_EQ(p.x, -10000);
  EXPECT_EQ(p.y, -10000);
  Run("(t1 (scroll 0 -30 t))");
  GetCaretPos(&p);
  EXPECT_EQ(p.y, 13);
}

TEST_F(PlainTextTest, AClickZoneViewScrollsByWholePages) {
  Run("(define z (text-view 'z w 0 0 100 40))");
  Run("(z (set-click-zone (list 0 0 100 40)))");
  struct Case {
    int lines;
    // The view is 40 pixels high. Two and three lines take 26 and 39 pixels and fit, so nothing
    // scrolls; four take 52 and five 65, so a request for 10 pixels moves a whole page of 40.
    const char* scrolled;
  } cases[] = {{5, "40"}, {2, "0"}, {3, "0"}, {4, "40"}};
  for (const Case& c : cases) {
    // n lines need n - 1 returns.
    std::string returns(c.lines - 1, '\r');
    Text("z")->SetText(reinterpret_cast<const uint8_t*>(returns.data()), c.lines - 1);
    Run("(z (scroll 0 10 t))");
    EXPECT_EQ(Run("(z (get-scroll-v))"), c.scrolled) << c.lines << " lines";
  }
  // Backward too, a request for 10 moves a whole page, from 40 to 0.
  Run("(z (scroll 0 -10 t))");
  EXPECT_EQ(Run("(z (get-scroll-v))"), "0");
}

// A page scroll runs with drawing off for its time; drawing is then as it was.
TEST_F(PlainTextTest, APageScrollLeavesDrawingAsItWas) {
  Run("(define z (text-view 'z w 0 0 100 40))");
  Run("(z (set-click-zone (list 0 0 100 40)))");
  const std::string returns(4, '\r');
  Text("z")->SetText(reinterpret_cast<const uint8_t*>(returns.data()), 4);
  // Both states are tried, since a scroll that simply switched drawing on at its end would pass
  // with t alone.
  for (const char* drawing : {"()", "t"}) {
    SCOPED_TRACE(drawing);
    Run(std::string("(z (set-drawing? ") + drawing + "))");
    Run("(z (scroll 0 10 t))");
    EXPECT_EQ(Run("(z (list (get-scroll-v) (get-drawing?)))"), std::string("(40 ") + drawing + ")");
    // Back to the top, so that the second round again starts from 0 and expects 40.
    Run("(z (scroll 0 -10 t))");
  }
}

// Glyphs are drawn in the font that measured them, with or without a window style: the ink of a
// line ends where the x positions say it does.
TEST_F(PlainTextTest, GlyphsAgreeWithTheirMeasure) {
  Run("(define bold (make-instance Text-Style)) (bold (link-object))");
  Run("(bold (set-text-style-font \"Liberation Serif\")) (bold (set-text-style-size 24))");
  Run("(define g1 (text-view 'g1 w 0 0 290 20 :erase? t))");
  // Made through make-pw where g1 and g3 go through text-view; the pairs give top before left and
  // height before width.
  Run("(define g2 (make-pw txt 'g2 w '(:position (30 . 0) :size (20 . 290) :erase? t)))");
  Run("(define g3 (text-view 'g3 w 60 0 290 20 :erase? t))");
  // Of the three views only this one gets a window style, so its measure and its drawing must both
  // follow it.
  Run("(g3 (set-window-style bold))");
  for (const char* v : {"g1", "g2", "g3"}) Run(std::string("(") + v + " (set-text \"HHHHHHHHHHHH\" 12))");
  Repaint();
  for (const char* v : {"g1", "g2", "g3"}) {
    ObjPlainText* t = Text(v);
    int32_t end = t->ColumnX(0, 12);
    // H has upright stems on both sides, so the top 13 rows are enough to find the right end of
    // the last letter.
    int32_t inked = Ink(Hwnd(v), RECT{0, 0, 290, 13}, true);
    // Guards against a measure of next to nothing: twelve letters must take more than a pixel each
    // on average.
    EXPECT_GT(end, t->ColumnX(0, 0) + 12) << v;
    EXPECT_LE(inked, end) << v;
    // The ink may end up to three pixels short of the position, which leaves room for the blank
    // edge at the right of the last H.
    EXPECT_GE(inked, end - 3) << v;
  }
}

// Keys 10, 27 and 127 insert nothing, while 9, 13, 3 and 11 go into the text. Of 0x161 the low
// byte counts: 0x61 is 97, the character read back at offset 5.
TEST_F(PlainTextTest, KeysAndSizes) {
  struct Case {
    int key;
    const char* length;  // after the key
  } cases[] = {{97, "1"}, {10, "1"}, {27, "1"}, {127, "1"}, {9, "2"}, {13, "3"}, {3, "4"}, {11, "5"}, {0x161, "6"}};
  for (const Case& c : cases)
    EXPECT_EQ(Run("(begin (t1 (text-key-down " + std::to_string(c.key) + ")) (t1 (get-length)))"), c.length) << c.key;
  EXPECT_EQ(Run("(list (t1 (get-char 5)) (t1 (get-nb-lines)) (t1 (get-line 5)))"), "(97 4 3)");
  // The height of every line, less the last one's descent when nothing in it descends.
  EXPECT_EQ(Run("(list (t1 (get-needed-height nil)) (t1 (get-needed-height t)))"), "(52 49)");
  // The g reaches below the baseline, so the last line's descent of 13 - 10 = 3 pixels counts
  // again: 52 instead of 49.
  Run("(t1 (text-key-down 103))");
  EXPECT_EQ(Run("(t1 (get-needed-height t))"), "52");
  // The first line, a letter and a tab, is the widest and so decides the width needed.
  EXPECT_EQ(Run("(t1 (get-needed-width))"), std::to_string(Text()->GetLineWidth(0)));
  EXPECT_EQ(Run("(list (t1 (get-width)) (begin (t1 (set-width 50)) (t1 (get-width))))"), "(200 50)");
  // Moves in a text that is not editable scroll instead, by the line height the view answers.
  Run("(t1 (set-selection 0 0)) (put! t1 editable? nil)");
  Run("(t1 (move-line-down nil)) (t1 (move-char-right nil))");
  EXPECT_EQ(Run("(list (t1 (get-start)) (t1 (get-scroll-v)))"), "(0 10)");
  std::string log = Log();
  // Index 1 is just behind the log's opening parenthesis, so the scroll is its first entry. The
  // search from 2 then shows that moving right scrolled nothing.
  EXPECT_EQ(log.find("(scroll t1 0 10)"), 1u) << log;
  EXPECT_EQ(log.find("(scroll", 2), std::string::npos) << log;
}

}  // namespace
