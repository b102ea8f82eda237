// The styled text's Copy and Paste against another program on the clipboard: a picture alone goes
// as a DIB, text with its styles and pictures as 'TEXT' and 'edst', and pasting brings them back.
#include <gtest/gtest.h>

#include <string>

#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/clip_peer.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/style_resource_support.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

namespace {

// Two styled views share one window: tests copy from s1, ask the peer program what the clipboard
// holds, and paste into s2. The globals accept-style? and copy-color? steer both steps and are set
// by each test.
class StyledTextClipboardTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test asks a peer that did
    // not start.
    ASSERT_TRUE(peer_.Ready());
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 140))");
    Run("(define s2 (styled-view 's2 w 0 140 400 140))");
    Run("(define reds (make-instance Text-Style)) (reds (link-object)) (reds (set-text-style-color red))");
    TopLevelScope top;
    SetSymbolValue(InternSymbol("pic"), NewHandleValue(HandleWith(FramedPicture(20, 30))));
  }
  void TearDown() override {
    DeletePictureFile();
    PaintTest::TearDown();
  }
  // The runs as (start end red) and the records as [start width].
  std::string Contents(const char* view) {
    ObjText* t = static_cast<ObjText*>(Window(view));
    // Checks that the runs are consistent on each call, so a paste that damages them fails even if
    // the text looks right.
    EXPECT_EQ(RunFaults(t), "") << view;
    std::string out = Run(std::string("(") + view + " (get-content))");
    for (uint32_t i = 0; i < t->RunCount(); i++)
      out += "(" + std::to_string(t->RunStart(i)) + " " + std::to_string(t->RunEnd(i)) + " " +
             std::to_string(t->RunStyle(i)->color.red) + ")";
    for (uint32_t i = 0; i < t->LinkedCount(); i++)
      out += "[" + std::to_string(t->LinkedRecord(i).start) + " " + std::to_string(t->LinkedRecord(i).width) + "]";
    return out;
  }
  ScratchFolder scratch;
  ClipPeer peer_;
};

TEST_F(StyledTextClipboardTest, APictureAloneGoesAsADib) {
  Run("(define accept-style? t)");
  // The picture takes one character, making "a", tab, "b". Selecting 1 to 2 therefore holds the
  // picture alone.
  Run("(s1 (set-text \"ab\" 2)) (s1 (set-selection 1 1)) (s1 (insert-picture pic))");
  Run("(s1 (set-selection 1 2)) (s1 (copy))");
  EXPECT_EQ(peer_.Ask("list").find("text"), std::string::npos) << peer_.Ask("list");
  EXPECT_NE(peer_.Ask("list").find("dib"), std::string::npos) << peer_.Ask("list");
  EXPECT_EQ(peer_.Ask("list").find("private"), std::string::npos) << peer_.Ask("list");
}

TEST_F(StyledTextClipboardTest, TextWithStylesAndPicturesPastesTheSame) {
  Run("(define accept-style? t) (define copy-color? t)");
  // The red run covers 1 to 4 when the picture goes in at 3, inside it. It grows to 1 to 5, and
  // the text to 7 characters.
  Run("(s1 (set-text \"abcdef\" 6)) (s1 (set-text-style reds 1 4)) (s1 (set-selection 3 3)) (s1 (insert-picture pic))");
  Run("(s1 (set-selection 0 7)) (s1 (copy))");
  // The eight bytes are the seven characters, with a tab for the picture, and the closing zero.
  EXPECT_EQ(FromHex(peer_.Ask("get text")), std::string("abc\tdef\0", 8));
  EXPECT_NE(peer_.Ask("list").find("private"), std::string::npos) << "'edst' goes with it";
  Run("(s2 (paste))");
  EXPECT_EQ(Contents("s2"), Contents("s1"));
  EXPECT_EQ(Contents("s2"), "abc\tdef(0 1 0)(1 5 65535)(5 7 0)[3 34]");

  // Without copy-color? the colours stay behind.
  Run("(define copy-color? nil) (s1 (copy)) (s2 (set-text \"\" 0)) (s2 (paste))");
  // With the colour gone the three runs have the same style and join into one, while the picture's
  // record stays.
  EXPECT_EQ(Contents("s2"), "abc\tdef(0 7 0)[3 34]");
  // Without accept-style? the characters come alone; a picture alone pastes nothing.
  Run("(define accept-style? nil)");
  Run("(s1 (copy)) (s2 (set-text \"\" 0)) (s2 (paste))");
  // The tab still arrives as a character, but no record is linked to it.
  EXPECT_EQ(Contents("s2"), "abc\tdef(0 7 0)");
  Run("(define accept-style? t) (s1 (set-selection 3 4)) (s1 (copy))");
  Run("(define accept-style? nil) (s2 (set-text \"\" 0)) (s2 (paste))");
  // An empty text still has one run, from 0 to 0.
  EXPECT_EQ(Contents("s2"), "(0 0 0)");
  // Nothing is copied again: the same clipboard that gave nothing before now gives the picture, so
  // accept-style? is also consulted when pasting.
  Run("(define accept-style? t) (s2 (paste))");
  ObjText* t2 = static_cast<ObjText*>(Window("s2"));
  EXPECT_EQ(Run("(s2 (get-content))"), "\t");
  EXPECT_EQ(t2->LinkedCount(), 1) << "the picture pasted as a DIB";
}

}  // namespace
