// Styled text views and style resources: resources of every version applied to a text's runs,
// refused ones leaving it alone, the runs written and read back, old edit resources, and the
// pictures a text stores in the picture file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/database.h"
#include "storage/file_spec.h"
#include "tests/support/pict_support.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/style_resource_support.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

namespace {

class StyledTextResourceTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    QuietErrors();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 140))");
    Run("(define s2 (styled-view 's2 w 0 140 400 140))");
    Run("(define reds (make-instance Text-Style)) (reds (link-object)) (reds (set-text-style-color red))");
    Run("(define bigs (make-instance Text-Style)) (bigs (link-object)) (bigs (set-text-style-size 24))");
  }
  void TearDown() override {
    DeletePictureFile();
    PaintTest::TearDown();
  }
  ObjText* Text(const char* variable = "s1") { return static_cast<ObjText*>(Window(variable)); }
  // A global variable holding a new handle value with the bytes.
  void DefineHandle(const char* variable, const std::string& bytes) {
    TopLevelScope top;
    SetSymbolValue(InternSymbol(variable), NewHandleValue(HandleWith(bytes)));
  }
  // The runs of a view as (start end size colour) each, and its records as [start kind id].
  std::string Runs(const char* view = "s1") {
    std::string out;
    ObjText* t = Text(view);
    EXPECT_EQ(RunFaults(t), "") << view;
    for (uint32_t i = 0; i < t->RunCount(); i++) {
      const StyleTableEntry* s = t->RunStyle(i);
      out += "(" + std::to_string(t->RunStart(i)) + " " + std::to_string(t->RunEnd(i)) + " " + std::to_string(s->size) +
             " " + std::to_string(s->color.red) + ")";
    }
    for (uint32_t i = 0; i < t->LinkedCount(); i++) {
      const LinkedObjectRecord r = t->LinkedRecord(i);
      out += "[" + std::to_string(r.start) + " " + std::to_string(r.alignment) + " " + std::to_string(r.pictureId) + "]";
    }
    return out;
  }
  int32_t StoredCount() {
    Database* db = FindOpenedDatabase(FileSpec::FromOSPath(PictureFilePath().c_str()).GetValue());
    return db ? CountRecords(FourCharCode("PICT"), db) : -1;
  }
  ScratchFolder scratch;
};

// Two elements, at 0 and 4, of sizes 12 and 11, the second red: each version reads them with its
// own layout and size map.
TEST_F(StyledTextResourceTest, EveryVersionGivesItsRuns) {
  struct Row {
    int16_t version;
    const char* runs;
  };
  const Row rows[] = {
      {0, "(0 4 9 0)(4 8 7 65535)"},   {2, "(0 4 9 0)(4 8 7 65535)"},   {5, "(0 4 9 0)(4 8 7 65535)"},
      {6, "(0 4 9 0)(4 8 7 65535)"},   {7, "(0 4 12 0)(4 8 11 65535)"}, {8, "(0 4 9 0)(4 8 7 65535)"},
      {9, "(0 4 12 0)(4 8 11 65535)"}, {10, "(0 4 9 0)(4 8 7 65535)"},  {11, "(0 4 12 0)(4 8 11 65535)"},
      {12, "(0 4 12 0)(4 8 11 65535)"}, {14, "(0 4 12 0)(4 8 11 65535)"}, {16, "(0 4 12 0)(4 8 11 65535)"},
  };
  for (const Row& row : rows) {
    Run("(s1 (set-text \"abcdefgh\" 8))");
    FixtureElement first, second;
    first.size = 12;
    first.fontName = "Arial";
    second = first;
    second.start = 4;
    second.size = 11;
    second.red = 65535;
    const std::string bytes = StyleResourceBytes(row.version, {first, second});
    if (row.version == 0) {
      EXPECT_EQ(bytes.size(), 28u);
    }
    DefineHandle("res", bytes);
    Run("(s1 (set-style-res res))");
    EXPECT_EQ(Runs(), row.runs) << "version " << row.version;
  }
}

TEST_F(StyledTextResourceTest, EqualStartsLeaveTheLaterAndRefusedVersionsNothing) {
  Run("(s1 (set-text \"abcdefgh\" 8)) (s1 (set-text-style reds 2 5))");
  FixtureElement a, b, c;
  a.size = 10;
  b.start = c.start = 4;
  b.size = 20;
  c.size = 30;
  DefineHandle("res", StyleResourceBytes(16, {a, b, c}));
  Run("(s1 (set-style-res res))");
  EXPECT_EQ(Runs(), "(0 4 10 0)(4 8 30 0)");

  Run("(s1 (set-text \"abcdefgh\" 8)) (s1 (set-text-style reds 2 5))");
  const std::string before = Runs();
  for (int16_t version : {13, 15, 17, 1, -1}) {
    Handle h = HandleWith(StyleResourceBytes(16, {a, b}).replace(0, 2, Big16(static_cast<uint16_t>(version))));
    ObjText* t = Text();
    EXPECT_EQ(QuietErrorOf([&] { t->ApplyStyleResource(h, 0, t->buffer.Length()); }).code, 13) << version;
    EXPECT_EQ(Runs(), before) << version;
    DisposeHandle(h);
  }
}

TEST_F(StyledTextResourceTest, WrittenRunsReadBackTheSame) {
  EXPECT_EQ(Run("(get-handle-size (s1 (get-style-res)))"), "104") << "an empty text: one element";
  Run("(s1 (set-text \"hello styled world\" 18)) (s1 (set-text-style reds 2 9)) (s1 (set-text-style bigs 6 14))");
  Run("(define res (s1 (get-style-res)))");
  Run("(s2 (set-text \"hello styled world\" 18)) (s2 (set-style-res res))");
  EXPECT_EQ(Runs("s2"), Runs("s1"));
  EXPECT_EQ(Runs("s2"), "(0 2 12 0)(2 6 12 65535)(6 9 24 65535)(9 14 24 0)(14 18 12 0)");
  // A stretch from the middle of a run: the first element starts at 0.
  Run("(define parts (s1 (get-styled-text 4 10)))");
  Run("(s2 (set-text \"xy\" 2)) (s2 (set-selection 1 1)) (s2 (insert-styled-text parts))");
  EXPECT_EQ(Runs("s2"), "(0 1 12 0)(1 3 12 65535)(3 6 24 65535)(6 7 24 0)(7 8 12 0)");
  Run("(s1 (dispose-styled-text parts))");
}

TEST_F(StyledTextResourceTest, OldEditResourcesInsertTheirPictures) {
  const std::string picture = FramedPicture(10, 10);
  auto entry = [&](uint32_t anchor) { return Big32(anchor) + Big32(static_cast<uint32_t>(picture.size())) + picture; };
  // Offset mode: each anchor moved by the pictures before it.
  Run("(s1 (set-text \"abcd\" 4))");
  DefineHandle("res", Big32(0xFFFFFFFF) + entry(1) + entry(3) + entry(400));
  ObjText* t = Text();
  Handle h = GetRawHandle(GetSymbolValue(InternSymbol("res")));
  EXPECT_EQ(QuietErrorOf([&] { t->ApplyOldEditResource(h); }).code, 0);
  EXPECT_EQ(Run("(s1 (get-content))"), "a\tbc\td\t");
  const std::string id = std::to_string(t->LinkedRecord(0).pictureId);
  std::string runs = Runs();
  EXPECT_EQ(runs.substr(runs.find('[')), "[1 0 " + id + "][4 0 " + id + "][6 0 " + id + "]")
      << "one stored picture; a far anchor at the end";
  // Line mode: the start of the line, a line past the last taken as the last; an entry running
  // past the end is not read.
  Run("(s2 (set-text \"ab\rcd\" 5))");
  DefineHandle("res", entry(1) + entry(7) + Big32(0) + Big32(100) + "xx");
  Run("(s2 (set-old-edit-res res))");
  EXPECT_EQ(Run("(s2 (get-content))"), "ab\r\t\tcd");
}

TEST_F(StyledTextResourceTest, PicturesStoredOncePerText) {
  DefineHandle("pic", FramedPicture(20, 30));
  Run("(s1 (set-text \"ab\" 2)) (s1 (set-selection 1 1)) (s1 (insert-picture pic))");
  Run("(s1 (set-selection 3 3)) (s1 (insert-picture pic))");
  ObjText* t = Text();
  ASSERT_EQ(t->LinkedCount(), 2);
  const LinkedObjectRecord first = t->LinkedRecord(0);
  EXPECT_EQ(first.width, 34);
  EXPECT_EQ(first.height, 24);
  EXPECT_EQ(t->LinkedRecord(1).pictureId, first.pictureId);
  EXPECT_EQ(StoredCount(), 1);
  Run("(s2 (insert-picture pic))");
  EXPECT_EQ(StoredCount(), 2) << "another text stores its own";

  // One data copy and an 11-byte repeat, read back as two records sharing one stored picture.
  const int32_t pictureBytes = 9 + static_cast<int32_t>(FramedPicture(20, 30).size());
  Run("(define res (s1 (get-style-res)))");
  EXPECT_EQ(Run("(get-handle-size res)"), std::to_string(8 + 96 + pictureBytes + 11));
  Run("(s2 (set-text \"a\tb\t\" 4)) (s2 (set-style-res res))");
  ObjText* t2 = Text("s2");
  ASSERT_EQ(t2->LinkedCount(), 2);
  EXPECT_EQ(t2->LinkedRecord(0).start, 1);
  EXPECT_EQ(t2->LinkedRecord(1).start, 3);
  EXPECT_EQ(t2->LinkedRecord(0).pictureId, t2->LinkedRecord(1).pictureId);
  EXPECT_NE(t2->LinkedRecord(0).pictureId, first.pictureId);
  EXPECT_EQ(StoredCount(), 2) << "set-text dropped s2's first picture record; the new ones share one";

  // Removing one of two keeps the stored picture; removing the other removes it.
  Run("(s1 (set-selection 1 2)) (s1 (text-backspace))");
  EXPECT_NE(StoredPictureData(first.pictureId), 0);
  Run("(s1 (set-selection 2 3)) (s1 (text-backspace))");
  EXPECT_EQ(Run("(s1 (get-content))"), "ab");
  EXPECT_EQ(StoredPictureData(first.pictureId), 0);

  // A PNG whose header cannot be read takes 4 by 4; a space takes its width.
  DefineHandle("png", "\x89PNG\r\n\x1a\n" + std::string(8, '\0'));
  Run("(s1 (set-text \"\" 0)) (s1 (insert-picture png)) (s1 (insert-variable-space 17))");
  EXPECT_EQ(t->LinkedRecord(0).width, 4);
  EXPECT_EQ(t->LinkedRecord(0).height, 4);
  EXPECT_EQ(t->LinkedRecord(1).width, 17);
  EXPECT_EQ(t->LinkedRecord(1).flags, kLinkedNoPicture);

  // The module's exit deletes the file.
  const std::string path = PictureFilePath();
  ASSERT_TRUE(PathExists(path));
  Restart([] {});
  EXPECT_FALSE(PathExists(path));
}

// A picture is drawn inside its 2-pixel border where its character is; its TAB draws nothing.
TEST_F(StyledTextResourceTest, PicturesAreDrawnAtTheirPlace) {
  PictBuilder pict(1, RECT{0, 0, 20, 20});
  pict.Op(0x31).Rect(RECT{0, 0, 20, 20}).End();
  const std::vector<uint8_t> data = pict.Data();
  DefineHandle("pic", std::string(data.begin(), data.end()));
  Run("(s1 (set-text \"ab\" 2)) (s1 (set-selection 1 1)) (s1 (insert-picture pic)) (s1 (set-selection 0 0))");
  Repaint();
  ObjText* t = Text();
  const Point p = t->LinkedObjectPosition(t->LinkedRecord(0), true);
  EXPECT_EQ(Pixel(Hwnd("w"), p.h + 10, p.v + 10), "0 0 0");
  EXPECT_EQ(Pixel(Hwnd("w"), p.h + 10, p.v - 1), "255 255 255") << "the border";
  EXPECT_EQ(Pixel(Hwnd("w"), p.h + 21, p.v + 10), "255 255 255") << "the border";
}

}  // namespace
