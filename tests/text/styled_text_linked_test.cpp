// Language objects linked into a styled text: their sizes and margins, the messages the text sends
// them, updating a range of them, text-visible objects, and the vertical alignment kinds of records;
// the pages of a text printed in columns.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/styled_text.h"

namespace {

// The class box: a linked object of a size in its slots, noting the messages it gets.
const char kBoxLibrary[] = R"(
(define box (new-class 'box))
(box (defslot name :default nil))
(box (defslot sx :default 0))
(box (defslot sy :default 0))
(box (defslot link-margins :default nil))
(box (define (get-size-x) sx))
(box (define (get-size-y) sy))
(box (define (set-linked-object-position _text _point) (note 'position name _point)))
(box (define (close-linked-object) (note 'close name)))
(define (make-box _name _sx _sy _margins)
  (let ((_b (make-instance box))) (put! _b name _name) (put! _b sx _sx) (put! _b sy _sy) (put! _b link-margins _margins) _b))
)";

class StyledTextLinkedTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run(kBoxLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 280))");
    Log();
  }
  ObjText* Text() { return static_cast<ObjText*>(Window("s1")); }
  std::string Size(int i) {
    const LinkedObjectRecord r = Text()->LinkedRecord(i);
    return std::to_string(r.width) + "x" + std::to_string(r.height);
  }
  std::string Position(int i) {
    const Point p = Text()->LinkedObjectPosition(Text()->LinkedRecord(i), true);
    return "(" + std::to_string(p.v) + " . " + std::to_string(p.h) + ")";
  }
};

TEST_F(StyledTextLinkedTest, SizesAndMargins) {
  Run("(s1 (set-text \"abcdef\" 6))");
  Run("(define b1 (make-box 'b1 30 0 '(1 2 3 4)))");
  Run("(s1 (add-linked-object b1 2 4))");
  EXPECT_EQ(Size(0), "34x0") << "add-linked-object adds margins to a non-zero size only";
  Run("(put! b1 sx 10) (put! b1 sy 20) (s1 (update-linked-object b1))");
  EXPECT_EQ(Size(0), "14x26");
  Run("(put! b1 sx -5) (put! b1 sy 0) (s1 (update-linked-object b1))");
  EXPECT_EQ(Size(0), "-5x0") << "update-linked-object adds them to a positive size only";
  Run("(define b2 (make-box 'b2 -5 6 '(1 2 3 4)))");
  Run("(s1 (add-linked-object b2 5 6))");
  EXPECT_EQ(Size(1), "-1x12");
  EXPECT_EQ(Run("(s1 (get-all-linked-objects))"), "(" + Run("b2") + " " + Run("b1") + ")");
}

TEST_F(StyledTextLinkedTest, PositionsAfterRelayoutAndCloseOnRemoval) {
  Run("(s1 (set-text \"abcdef\" 6))");
  Run("(define b1 (make-box 'b1 20 10 nil))");
  Run("(s1 (add-linked-object b1 2 3))");
  EXPECT_EQ(Log(), "((position b1 " + Position(0) + "))");
  const std::string before = Position(0);
  Run("(s1 (set-selection 0 0)) (type-keys s1 \"W\")");
  EXPECT_NE(Position(0), before);
  EXPECT_NE(Log().find("(position b1 " + Position(0) + ")"), std::string::npos) << "moved by the relayout";
  EXPECT_EQ(Run("(s1 (get-linked-object-position b1))"), "(3 . 4)");
  Run("(s1 (set-selection 2 5)) (s1 (text-backspace))");
  EXPECT_EQ(Log(), "((close b1))");
  EXPECT_EQ(Run("(s1 (get-linked-object-position b1))"), "()");
  Run("(s1 (add-linked-object b1 0 1)) (s1 (clear-all-linked-objects))");
  EXPECT_NE(Log().find("(close b1)"), std::string::npos);
}

TEST_F(StyledTextLinkedTest, AlignmentKinds) {
  Run("(s1 (set-text \"abcd\" 4)) (s1 (set-selection 1 1)) (s1 (insert-variable-space 5))");
  Run("(s1 (set-selection 3 3)) (s1 (insert-variable-space 5))");
  Run("(s1 (set-picture-justification 2 1 3))");
  EXPECT_EQ(Run("(s1 (get-picture-justification 1 3))"), "(2)") << "a record starting at to is left out";
  EXPECT_EQ(Run("(s1 (get-picture-justification 0 6))"), "(2)") << "set-picture-justification took it in";
  Run("(s1 (set-picture-justification 3 0 1))");
  EXPECT_EQ(Run("(s1 (get-picture-justification 1 4))"), "(2 3)");

  // An object taller than its line: the line grows alike for kinds 0 and 2, its ascent only for 2.
  Run("(define tall (make-box 'tall 10 80 nil))");
  Run("(s1 (set-text \"abcd\" 4)) (s1 (add-linked-object tall 1 2))");
  ObjText* t = Text();
  const int32_t height0 = t->SumLineHeights(0, 0), ascent0 = t->LineAscent(0);
  Run("(s1 (set-picture-justification 2 0 4))");
  EXPECT_EQ(t->SumLineHeights(0, 0), height0);
  EXPECT_GT(t->LineAscent(0), ascent0);
  EXPECT_GE(height0, 80);
}

TEST_F(StyledTextLinkedTest, UpdatingARangeOfObjects) {
  Run("(s1 (set-text \"abcdefg\" 7))");
  Run("(define b1 (make-box 'b1 10 10 nil)) (define b2 (make-box 'b2 10 10 nil)) (define b3 (make-box 'b3 10 10 nil))");
  Run("(s1 (add-linked-object b1 1 2)) (s1 (add-linked-object b2 3 4)) (s1 (add-linked-object b3 5 6))");
  Run("(put! b1 sx 40) (put! b2 sx 40) (put! b3 sx 40) (s1 (update-linked-objects 1 3))");
  EXPECT_EQ(Size(0) + " " + Size(1) + " " + Size(2), "40x10 40x10 10x10") << "starts in [from, to], both ends in";
}

// A text-visible object takes no room: its characters are measured as text and its height no
// longer sets the line's.
TEST_F(StyledTextLinkedTest, TextVisibleObjectsTakeNoRoom) {
  Run("(s1 (set-text \"abcdef\" 6))");
  ObjText* t = Text();
  const int32_t textWidth = t->GetLineWidth(0), textHeight = t->SumLineHeights(0, 0);
  Run("(define b1 (make-box 'b1 200 80 nil)) (s1 (add-linked-object b1 1 3))");
  EXPECT_GT(t->GetLineWidth(0), textWidth + 150);
  EXPECT_GE(t->SumLineHeights(0, 0), 80);
  Run("(s1 (set-linked-object-text-visible? b1 t))");
  EXPECT_EQ(t->GetLineWidth(0), textWidth);
  EXPECT_EQ(t->SumLineHeights(0, 0), textHeight);
  Run("(s1 (set-linked-object-text-visible? b1 nil))");
  EXPECT_GE(t->SumLineHeights(0, 0), 80);
}

// Columns of a page: the lines of a column fill the body's height; two columns a page halve the
// pages; a character 3 ends a column; print-column 0 is error 2.
TEST_F(StyledTextLinkedTest, PagesInColumns) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "line\r";
  Run("(s1 (set-text \"" + text + "\" " + std::to_string(text.size()) + "))");
  ObjText* t = Text();
  const int32_t lineHeight = t->lines[0].height;
  const Rect page = {0, 0, 300, 5 * lineHeight + lineHeight / 2};  // five lines a column
  const int16_t width = t->lines.Width();
  Run("(define print-column 1)");
  EXPECT_EQ(t->GetNbPages(page), 7) << "31 lines, the last one empty";
  Run("(define print-column 2)");
  EXPECT_EQ(t->GetNbPages(page), 4) << "the last page half filled counts";
  EXPECT_EQ(t->lines.Width(), width) << "the layout width comes back";
  Run("(s1 (set-text (string-append \"ab\" (string (char 3)) \"cd\") 5)) (define print-column 1)");
  EXPECT_EQ(t->GetNbPages(page), 2);
  Run("(define print-column 2)");
  EXPECT_EQ(t->GetNbPages(page), 1) << "the break ends the first column; the second is on the same page";
  Run("(define print-column 0)");
  EXPECT_EQ(QuietErrorOf([&] { t->GetNbPages(page); }).code, 2);
}

}  // namespace
