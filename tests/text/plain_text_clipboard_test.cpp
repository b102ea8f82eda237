// The clipboard commands of plain text views against another program on the clipboard: Copy puts
// the selection with CR LF, Cut is one undo record, Paste drops the LFs, and a text that is not
// editable only copies.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/clip_peer.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/plain_text.h"

namespace {

// Two views hold the same five characters, a b CR c d at offsets 0 to 4: t1 is editable and saves
// undo records, ro is not editable. The cases run commands on them and compare what the peer then
// finds on the clipboard, the text, the log and the undo list.
class PlainTextClipboardTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    // A fatal failure here keeps the case's body from running without its peer.
    ASSERT_TRUE(peer_.Ready());
    Run(kTextViewLibrary);
    // Replaces set-dirty after the library has defined txt, so that each call leaves a (dirty
    // name) entry in the log.
    Run("(txt (define (set-dirty) (note 'dirty name)))");
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 300 200))");
    Run("(define t1 (text-view 't1 w 0 0 200 60 :save-undo? t))");
    Run("(define ro (text-view 'ro w 80 0 200 60))");
    Run("(put! ro editable? nil)");
    Run("(t1 (set-text (string-append \"ab\" (char 13) \"cd\") 5))");
    Run("(ro (set-text (string-append \"ab\" (char 13) \"cd\") 5))");
    // Drops the undo entries and log notes of the setup, so the cases see just their own.
    Run("(reset-undos)");
    Log();
  }
  // The peer answers in hex, which keeps the CR, LF and closing NUL visible to the comparison;
  // "none" is passed on undecoded.
  std::string PeerText() {
    std::string hex = peer_.Ask("get text");
    return hex == "none" ? hex : FromHex(hex);
  }
  // The undo chains handed to the language as their record counts.
  std::string UndoChains() { return Run("(map (lambda (_r) 1) undos)"); }

  ClipPeer peer_;
};

TEST_F(PlainTextClipboardTest, CopyPutsTheSelectionWithLineFeeds) {
  // Puts "old" and its NUL there first, so that a copy which does nothing can be told from one
  // that puts an empty text.
  ASSERT_EQ(peer_.Ask("put text 6f6c6400"), "ok");
  Run("(t1 (set-selection 2 2)) (t1 (copy))");
  EXPECT_EQ(PeerText(), std::string("old\0", 4)) << "an empty selection copies nothing";
  Run("(t1 (set-selection 1 4)) (t1 (copy))");
  // Offsets 1 to 4 cover b, CR and c; the CR becomes CR LF, and the closing NUL makes 5 bytes. The
  // explicit length keeps that NUL in the expected string.
  EXPECT_EQ(PeerText(), std::string("b\r\nc\0", 5));
  EXPECT_EQ(Run("(t1 (get-content))"), "ab\rcd");
  EXPECT_EQ(Log(), "()");
}

TEST_F(PlainTextClipboardTest, CutRemovesTheSelectionAsOneUndoRecord) {
  Run("(t1 (set-selection 1 4)) (t1 (cut))");
  EXPECT_EQ(PeerText(), std::string("b\r\nc\0", 5));
  EXPECT_EQ(Run("(t1 (get-content))"), "ad");
  EXPECT_EQ(Run("(t1 (get-selection))"), "(1 . 1)");
  EXPECT_EQ(Log(), "((dirty t1))");
  EXPECT_EQ(UndoChains(), "(1)");
}

TEST_F(PlainTextClipboardTest, PasteInsertsTheTextWithoutItsLineFeeds) {
  // The bytes are x, CR, LF, y and the closing NUL.
  ASSERT_EQ(peer_.Ask("put text 780d0a7900"), "ok");
  Run("(t1 (set-selection 1 2)) (t1 (paste))");
  EXPECT_EQ(Run("(t1 (get-content))"), "ax\ry\rcd");
  // Three characters remain without the LF and replace the b at offset 1, so the caret lands at 1
  // + 3 = 4. Removing the b and inserting the text count as one change and one undo entry.
  EXPECT_EQ(Run("(t1 (get-selection))"), "(4 . 4)");
  EXPECT_EQ(Log(), "((dirty t1))");
  EXPECT_EQ(UndoChains(), "(1)");
}

TEST_F(PlainTextClipboardTest, ATextThatIsNotEditableOnlyCopies) {
  ASSERT_EQ(peer_.Ask("put text 7a00"), "ok");
  Run("(ro (set-selection 0 2)) (ro (cut))");
  Run("(ro (set-selection 1 1)) (ro (paste))");
  EXPECT_EQ(Run("(ro (get-content))"), "ab\rcd");
  // The z is still there, so the refused cut did not copy its selection either.
  EXPECT_EQ(PeerText(), std::string("z\0", 2));
  Run("(ro (set-selection 3 5)) (ro (copy))");
  EXPECT_EQ(PeerText(), std::string("cd\0", 3));
  EXPECT_EQ(Log(), "()");
}

}  // namespace
