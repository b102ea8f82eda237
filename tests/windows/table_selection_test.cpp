// The table's selection state machine over plain numbers: clicks with and without modifiers,
// drags, extending presses, the highlight calls it makes, presses on the edges and type-ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "windows/table_selection.h"

namespace {

constexpr int32_t kMaxCells = 8;

// Keeps each cell's highlight as the default inversion would: every call toggles it, or in
// select-row mode toggles every cell of its row.
class InvertingPainter : public TableSelectionPainter {
 public:
  void DrawCellSelection(int32_t column, int32_t row, bool, bool on) override {
    if (column < 0 || row < 0) return;
    log += (on ? "+" : "-") + std::to_string(column) + "," + std::to_string(row) + " ";
    for (int32_t c = wholeRow ? 0 : column; c <= (wholeRow ? kMaxCells - 1 : column); ++c)
      inverted[row][c] = !inverted[row][c];
  }
  bool wholeRow = false;
  std::string log;
  bool inverted[kMaxCells][kMaxCells] = {};
};

struct Press {
  bool ctrl, shift;
  std::vector<CellAddress> path;  // the press, then each drag
};

class TableSelectionTest : public ::testing::Test {
 protected:
  void Open(bool multiple, bool multiSelect, bool selectRow = false, int32_t columns = 4, int32_t rows = 4) {
    painter = InvertingPainter();
    painter.wholeRow = selectRow;
    selection.multiple = multiple;
    selection.multiSelect = multiSelect;
    selection.selectRow = selectRow;
    selection.Reset(columns, rows, false);
  }
  void Click(const Press& press) {
    selection.BeginPress(press.ctrl, press.shift);
    for (const CellAddress& cell : press.path) selection.HandleCellClick(true, &cell);
    selection.EndPress();
  }
  std::string Selected() {
    std::string text;
    for (const CellAddress& cell : selection.Selected())
      text += std::to_string(cell.column) + "," + std::to_string(cell.row) + " ";
    // The highlight follows the selection bits, of each cell or of each row.
    for (int32_t r = 0; r < selection.Rows(); ++r)
      for (int32_t c = 0; c < selection.Columns(); ++c)
        EXPECT_EQ(painter.inverted[r][c], selection.selectRow ? selection.IsRowSelected(r) : selection.IsCellSelected(c, r))
            << c << "," << r << " " << painter.log;
    return text;
  }

  InvertingPainter painter;
  TableSelection selection{&painter};
};

TEST_F(TableSelectionTest, ModifiersDecideWhetherAClickAddsOrReplaces) {
  struct Case {
    bool multiSelect;
    std::vector<Press> presses;
    const char* selected;
  } cases[] = {
      // multi-select?: a plain click adds, Ctrl+click replaces.
      {true, {{false, false, {{1, 1}}}, {false, false, {{2, 2}}}}, "1,1 2,2 "},
      {true, {{false, false, {{1, 1}}}, {true, false, {{3, 3}}}}, "3,3 "},
      // modifiers? alone: the other way round.
      {false, {{false, false, {{1, 1}}}, {false, false, {{2, 2}}}}, "2,2 "},
      {false, {{false, false, {{1, 1}}}, {true, false, {{3, 3}}}}, "1,1 3,3 "},
      // An additive click on a selected cell deselects it.
      {true, {{false, false, {{1, 1}}}, {false, false, {{1, 1}}}}, ""},
      // Shift extends from the current cell to a block.
      {false, {{false, false, {{0, 0}}}, {false, true, {{2, 1}}}}, "0,0 1,0 2,0 0,1 1,1 2,1 "},
      // A second Shift-press replaces the provisional block and keeps the first cell.
      {false, {{false, false, {{1, 1}}}, {false, true, {{3, 1}}}, {false, true, {{1, 0}}}}, "1,0 1,1 "},
  };
  for (const Case& c : cases) {
    Open(true, c.multiSelect);
    for (const Press& press : c.presses) Click(press);
    EXPECT_EQ(Selected(), c.selected) << painter.log;
  }
}

TEST_F(TableSelectionTest, DragsAfterAnAdditiveClick) {
  Open(true, true);
  // After an additive press on an unselected cell the drag selects every cell passed over...
  Click({false, false, {{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 1}}});
  EXPECT_EQ(Selected(), "0,0 1,0 2,0 2,1 ");
  Click({false, false, {{1, 0}, {1, 0}, {2, 0}, {3, 0}}});  // ...on a selected one it deselects them
  EXPECT_EQ(Selected(), "0,0 2,1 ");
  // A plain drag without the additive flag moves a single cell along.
  Open(true, false);
  Click({false, false, {{0, 0}, {1, 0}, {1, 1}}});
  EXPECT_EQ(Selected(), "1,1 ");
}

TEST_F(TableSelectionTest, ProvisionalCellsAreCommittedByTheNextAdditivePress) {
  Open(true, false);
  Click({false, false, {{0, 0}}});
  Click({false, true, {{1, 0}}});
  EXPECT_EQ(selection.Bits(1, 0), kCellProvisional);
  EXPECT_EQ(selection.selectedCount, 2);
  Click({true, false, {{3, 3}}});
  EXPECT_EQ(selection.Bits(1, 0), kCellSelected);
  EXPECT_EQ(selection.selectedCount, 3);
  // Selecting a provisional cell outright keeps its highlight on.
  Click({false, true, {{0, 1}}});
  selection.SelectCell(true, 0, 1);
  EXPECT_EQ(Selected(), "0,0 1,0 0,1 1,1 2,1 3,1 0,2 1,2 2,2 3,2 0,3 1,3 2,3 3,3 ");
}

// A row is drawn once for each change of its selection, whatever its number of columns: drawn
// once for each of its cells, the inversions of an even number of columns cancel out.
TEST_F(TableSelectionTest, RowSelection) {
  for (int32_t columns : {3, 4}) {
    SCOPED_TRACE(columns);
    Open(true, false, true, columns);
    Click({false, false, {{2, 1}}});
    EXPECT_EQ(selection.anchorRow, 1);
    EXPECT_EQ(Selected(), "0,1 ");  // a row is listed once
    Click({false, true, {{0, 3}}});
    EXPECT_EQ(Selected(), "0,1 0,2 0,3 ");  // rows 1 to 3
    Click({true, false, {{1, 0}}});         // Ctrl adds row 0
    EXPECT_EQ(Selected(), "0,0 0,1 0,2 0,3 ");
    painter.log.clear();
    selection.ClearAll();
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(std::count(painter.log.begin(), painter.log.end(), '-'), 4) << painter.log;  // once a row
    selection.SelectAll();
    EXPECT_EQ(Selected(), "0,0 0,1 0,2 0,3 ");
    selection.Replace({{1, 2}});
    EXPECT_EQ(Selected(), "1,2 ");
  }
  // With multi-select? a press on a row dragged over three more selects the four rows, each drawn
  // on once.
  Open(true, true, true, 4, 8);
  Click({false, false, {{1, 2}, {1, 2}, {2, 3}, {2, 4}, {0, 5}}});
  EXPECT_EQ(Selected(), "0,2 0,3 0,4 0,5 ");
  EXPECT_EQ(painter.log, "+0,2 +0,3 +0,4 +0,5 ");
}

// The press fixes the direction of an additive drag: however the moves step over the cells, a
// press on an unselected cell selects every cell the drag reaches, one on a selected cell
// deselects them.
TEST_F(TableSelectionTest, AnAdditiveDragKeepsTheDirectionOfItsPress) {
  struct Case {
    const char* name;
    std::vector<CellAddress> path;  // press, then drags
    const char* reached;
  } cases[] = {
      {"the first move stays on the pressed cell", {{0, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, "0,1 0,2 0,3 0,4 "},
      {"one-cell steps", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, "0,1 0,2 0,3 0,4 "},
      {"three-cell steps", {{0, 1}, {0, 4}, {0, 7}}, "0,1 0,4 0,7 "},
      {"back over the cells passed", {{0, 1}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}, "0,1 0,2 0,3 0,4 "},
  };
  for (bool selectRow : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (selectRow ? " (rows)" : ""));
      Open(true, true, selectRow, 4, 8);
      Click({false, false, c.path});
      EXPECT_EQ(Selected(), c.reached);
      // On a selected cell the same drag deselects what it reaches and leaves the rest.
      Open(true, true, selectRow, 1, 8);
      selection.SelectAll();
      Click({false, false, c.path});
      std::string rest;
      for (int32_t r = 0; r < 8; ++r) {
        std::string cell = "0," + std::to_string(r) + " ";
        if (std::string(c.reached).find(cell) == std::string::npos) rest += cell;
      }
      EXPECT_EQ(Selected(), rest);
    }
}

TEST_F(TableSelectionTest, SingleSelection) {
  Open(false, false);
  Click({true, true, {{1, 1}}});  // modifiers mean nothing here
  Click({false, false, {{2, 3}}});
  EXPECT_EQ(Selected(), "2,3 ");
  EXPECT_EQ(painter.log, "+1,1 -1,1 +2,3 ");
  selection.HandleCellClick(true, nullptr);  // no cell under the point: nothing
  EXPECT_EQ(Selected(), "2,3 ");
  CellAddress outside{7, 0};
  selection.HandleCellClick(true, &outside);
  EXPECT_EQ(Selected(), "");
  selection.Replace({{1, 2}});
  selection.selectOutside = true;
  selection.HandleCellClick(false, nullptr);
  EXPECT_EQ(Selected(), "1,2 ");
  selection.selectOutside = false;
  selection.HandleCellClick(false, nullptr);
  EXPECT_EQ(Selected(), "");
}

TEST_F(TableSelectionTest, ReplaceAndSelectAll) {
  Open(true, false);
  selection.Replace({{0, 0}, {3, 3}, {9, 0}});
  EXPECT_EQ(Selected(), "0,0 3,3 ");
  selection.SelectAll();
  EXPECT_EQ(selection.selectedCount, 16);
  selection.Replace({});
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(selection.selectedCount, 0);

  // The list mode keeps one box a row; a cell in it is (0, row).
  selection.Reset(1, 3, true);
  selection.Replace({{0, 2}, {0, 0}});
  auto cells = selection.Selected();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].row, 0);
  EXPECT_EQ(cells[1].row, 2);
}

TEST(TablePressTest, EdgesOfTheView) {
  struct Case {
    CellAddress found;
    int32_t x;
    TablePress press;
  } cases[] = {
      {{2, -1}, 30, TablePress::None},  // the top edge: nothing selected, select-column still sent
      {{-1, 3}, 0, TablePress::SelectRow},
      {{-1, -1}, 0, TablePress::SelectRow},
      {{-1, -1}, -5, TablePress::SelectAll},
      {{2, 3}, 30, TablePress::Cell},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyTablePress(c.found, c.x), c.press) << c.found.column << "," << c.found.row;
}

TEST(TypeAheadTest, KeysWithinASecond) {
  TypeAhead keys;
  ASSERT_TRUE(keys.Key('a', 5000));
  EXPECT_EQ(keys.Text(), "a");
  ASSERT_TRUE(keys.Key('b', 5900));
  EXPECT_EQ(keys.Text(), "ab");
  for (char c = 'c'; c <= 'o'; ++c) ASSERT_TRUE(keys.Key(c, 6000));
  EXPECT_EQ(keys.Text().size(), 15u);
  EXPECT_FALSE(keys.Key('p', 6100));  // a sixteenth is dropped
  EXPECT_EQ(keys.Text(), "abcdefghijklmno");
  ASSERT_TRUE(keys.Key('x', 7101));  // more than a second after the last key taken
  EXPECT_EQ(keys.Text(), "x");
  keys.ResetTime();
  ASSERT_TRUE(keys.Key('y', 7200));
  EXPECT_EQ(keys.Text(), "y");
}

}  // namespace
