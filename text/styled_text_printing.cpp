// Printing a styled text in columns: print-column columns a page, 20 pixels apart, filled in turn
// with whole lines; a character 3 ends a column, and text of a style with bit 0x400 is kept in one.
#include <algorithm>
#include <functional>

#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/print_columns.h"
#include "text/styled_text.h"
#include "windows/printing.h"

namespace {

constexpr int16_t kKeepTogether = 0x400;
constexpr uint8_t kPageBreak = 3;
constexpr int32_t kAllPages = 0x7FFFFFFF;

struct TextColumn {
  int32_t page, column;
  uint32_t firstLine, lastLine;
  int32_t header, height;
};

bool KeptTogether(const ObjText* t, uint32_t run) { return (t->RunStyle(run)->StyleBits() & kKeepTogether) != 0; }

// Fills the columns in turn from line 0; headers(page) gives (header, footer) heights at column 1.
// each answers false to stop.
void WalkColumns(ObjText* t, const Rect& body, const PrintColumns& columns, const std::function<Point(int32_t)>& headers,
                 const std::function<bool(const TextColumn&)>& each, int32_t* pagesDone) {
  int32_t page = 1, column = 1;
  Point heights = {0, 0};
  uint32_t line = 0;
  const ViewAlive alive(t);
  while (line < t->lines.Count()) {
    if (column == 1) {
      heights = headers(page);
      alive.Check();
    }
    const int32_t room = body.bottom - body.top - heights.h - heights.v;
    uint32_t last = line;
    int32_t height = t->lines[line].height;
    while (last + 1 < t->lines.Count() && height + t->lines[last + 1].height <= room) height += t->lines[++last].height;
    for (uint32_t l = line + 1; l <= last; l++) {
      if (t->CharAt(static_cast<uint32_t>(t->lines[l].start) - 1) == kPageBreak) {
        last = l - 1;
        break;
      }
    }
    const uint32_t end =
        last + 1 < t->lines.Count() ? static_cast<uint32_t>(t->lines[last + 1].start) : t->buffer.Length();
    if (end < t->buffer.Length() && KeptTogether(t, t->RunOfOffset(end))) {
      uint32_t run = t->RunOfOffset(end);
      while (run > 0 && KeptTogether(t, run)) run--;
      const uint32_t held = t->FindLineOfOffset(t->RunEnd(run));
      if (held > line && held <= last) last = held - 1;
    }
    height = t->SumLineHeights(line, last);
    const bool more = each(TextColumn{page, column, line, last, heights.h, height});
    alive.Check();
    if (!more) break;
    line = last + 1;
    if (++column > columns.count) {
      column = 1;
      page++;
    }
  }
  *pagesDone = column == 1 ? page - 1 : page;
}

PrintColumns ColumnsFor(const Rect& body) {
  return PrintColumnsOf(SymbolEntryOf(InternSymbol("print-column"))->value, body.right - body.left);
}

// Lays the text out at the column width while it lives, and back at its own width after, unless
// a handler destroyed it meanwhile; what the layout's questions throw then waits for the primitive's end.
class ColumnLayout {
 public:
  ColumnLayout(ObjText* t, int32_t columnWidth) : t_(t), alive_(t), saved_(t->lines.Width()) {
    t->lines.SetWidth(static_cast<int16_t>(std::min<int32_t>(columnWidth, INT16_MAX)));
    t->LayoutFrom(0);
  }
  ~ColumnLayout() {
    if (alive_.Gone()) return;
    t_->lines.SetWidth(saved_);
    HeldThrow().Run([this] { t_->LayoutFrom(0); });
    if (!alive_.Gone()) t_->InvalAllText();
  }
  ColumnLayout(const ColumnLayout&) = delete;
  ColumnLayout& operator=(const ColumnLayout&) = delete;

 private:
  ObjText* t_;
  ViewAlive alive_;
  int16_t saved_;
};

// Sends print-window to the linked views of the lines, each with its rect at its place on the page.
void PrintLinkedViews(ObjText* t, uint32_t firstLine, uint32_t lastLine, int32_t dx, int32_t dy) {
  const uint32_t from = static_cast<uint32_t>(t->lines[firstLine].start);
  const uint32_t to =
      lastLine + 1 < t->lines.Count() ? static_cast<uint32_t>(t->lines[lastLine + 1].start) : t->buffer.Length() + 1;
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    const LinkedObjectRecord r = t->LinkedRecord(i);
    const uint32_t start = static_cast<uint32_t>(r.start);
    if (r.object == NIL || start < from || start >= to || !ValueToWindowOrNull(r.object)) continue;
    const Point p = t->LinkedObjectPosition(r, true);
    const Rect m = LinkMargins(r.object);
    const Rect place = {p.h + dx, p.v + dy, p.h + dx + r.width - m.left - m.right, p.v + dy + r.height - m.top - m.bottom};
    SendFromView(t, r.object, styledTextSymbols.printWindow, RectToValue(place), NIL, NIL);
  }
}

}  // namespace

int32_t ObjText::GetNbPages(const Rect& page) {
  const Rect body = InitPrintHeader(page);
  const PrintColumns columns = ColumnsFor(body);
  ColumnLayout layout(this, columns.width);
  int32_t pages = 0;
  WalkColumns(this, body, columns, GetHeadersSize, [](const TextColumn&) { return true; }, &pages);
  return pages;
}

Value ObjText::PrintWindow(const Rect& page, bool, Value range) {
  PrintedPages printed(range, kAllPages);
  const Rect body = InitPrintHeader(page);
  const PrintColumns columns = ColumnsFor(body);
  int32_t bottom = 0, pages = 0;
  PrinterPort port(this, Point{0, 0});
  SetBkMode(CurrentDC(), TRANSPARENT);
  ColumnLayout layout(this, columns.width);
  auto headers = [&](int32_t number) { return printed.Header(number); };
  WalkColumns(this, body, columns, headers, [&](const TextColumn& c) {
    if (printed.failed) return false;
    if (c.page > printed.to) return false;
    if (c.page >= printed.from) {
      const int32_t x = columns.Left(body.left, c.column), y = body.top + c.header;
      const int32_t dx = x - (rects.ViewRect().left - scroll.H()), dy = y - LineAnchorY(c.firstLine, kAnchorTop);
      DrawLines(c.firstLine, 0, c.lastLine, dx, dy);
      PrintLinkedViews(this, c.firstLine, c.lastLine, dx, dy);
      if (c.column == 1) PrintFooter(c.page, this);
      bottom = y + c.height;
    }
    return true;
  }, &pages);
  return printed.failed ? NIL : MakeFixnum(bottom);
}
