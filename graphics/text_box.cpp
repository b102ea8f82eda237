// Measuring and drawing text on the current DC: line metrics, widths, wrapped heights, strings
// and text boxes.
#include <cstring>
#include <optional>
#include <vector>

#include "graphics/clipping.h"
#include "graphics/font.h"

namespace {

constexpr int32_t kMaxWidth = 0x7FFF;
constexpr size_t kMaxTextBoxChars = 32000;
constexpr char kBlank = ' ';
constexpr char kReturn = '\r';

HDC DC() { return CurrentDC(); }

TEXTMETRICA Metrics() {
  TEXTMETRICA metrics{};
  GetTextMetricsA(DC(), &metrics);
  return metrics;
}

// Past the blanks, then past one return, from where a line ended.
size_t SkipLineEnd(const char* text, size_t i, size_t remaining) {
  while (i < remaining && text[i] == kBlank) i++;
  if (i < remaining && text[i] == kReturn) i++;
  return i;
}

// One line of a wrapped text: the characters up to a return, or up to the last blank before the
// first character that no longer fits; a word wider than the line stays whole, up to its end.
// `width` is that of the drawn characters, without the blank where the line breaks.
struct TextLine {
  size_t length;
  int32_t width;
};

template <typename WidthUpTo>
TextLine WrapLine(const char* text, size_t remaining, int32_t maxWidth, WidthUpTo widthUpTo) {
  size_t i = 0, breakAt = 0;
  int32_t w = 0, breakWidth = 0;
  bool hasBreak = false, overWide = false;
  while (i < remaining && text[i] != kReturn) {
    if (overWide && text[i] == kBlank) break;
    const int32_t next = widthUpTo(i, w);
    if (i > 0 && next > maxWidth && !overWide) {
      if (hasBreak) {
        i = breakAt, w = breakWidth;
        break;
      }
      if (text[i] == kBlank) break;
      overWide = true;
    }
    if (text[i] == kBlank && i > 0) hasBreak = true, breakAt = i, breakWidth = w;
    w = next;
    i++;
  }
  return TextLine{i, w};
}

// Each character advances by the width that measuring reports (the partial extents of
// GetTextExtentExPointA): a device whose own advances differ (glyphs hinted for another target than
// the measure) would otherwise end the ink away from where an alignment or a wrap placed it.
void DrawLine(const char* text, size_t count, int16_t bkMode) {
  HDC dc = DC();
  const int previous = SetBkMode(dc, bkMode);
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  const int n = static_cast<int>(count);
  std::vector<INT> advances(count);
  SIZE size{};
  const bool measured = n > 0 && GetTextExtentExPointA(dc, text, n, 0, nullptr, advances.data(), &size);
  for (int i = n - 1; measured && i > 0; i--) advances[i] -= advances[i - 1];
  ExtTextOutA(dc, 0, 0, 0, nullptr, text, static_cast<UINT>(n), measured ? advances.data() : nullptr);
  SetBkMode(dc, previous);
}

}  // namespace

int16_t GrafPort::GetLineHeight() { return static_cast<int16_t>(Metrics().tmHeight); }
int16_t GrafPort::GetLineAscent() { return static_cast<int16_t>(Metrics().tmAscent); }

int16_t GrafPort::CharWidth(int16_t code) {
  std::optional<PortSaver> current;
  if (CurrentPortState.port != this && CurrentPortState.dcOwner != this) current.emplace(this);
  const UINT c = static_cast<uint8_t>(code);
  INT width = 0;
  GetCharWidthA(DC(), c, c, &width);
  return static_cast<int16_t>(width);
}

int16_t GrafPort::TextWidth(const char* text, uint16_t count) {
  SIZE size{};
  GetTextExtentPointA(DC(), text, count, &size);
  return static_cast<int16_t>(size.cx < kMaxWidth ? size.cx : kMaxWidth);
}

// Every line takes at least one character or one return, so the loop ends.
int16_t GrafPort::GetTextHeight(const char* text, uint16_t width) {
  std::optional<PortSaver> current;
  if (CurrentPortState.port != this && CurrentPortState.dcOwner != this) current.emplace(this);
  TextStateSaver saved(this);
  ApplyOwnTextStyle();
  const int16_t lineHeight = GetLineHeight();
  int16_t height = 0;
  size_t remaining = strlen(text);
  while (remaining > 0) {
    const TextLine line = WrapLine(text, remaining, width, [&](size_t i, int32_t w) {
      INT cw = 0;
      GetCharWidthA(DC(), static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i]), &cw);
      return static_cast<int32_t>(static_cast<uint16_t>(w + cw));
    });
    const size_t advance = SkipLineEnd(text, line.length, remaining);
    text += advance;
    remaining -= advance;
    height = static_cast<int16_t>(height + lineHeight);
  }
  return height;
}

void GrafPort::TextBox(const char* text, const Rect& r, int16_t align, bool noWrap) {
  size_t remaining = strnlen(text, kMaxTextBoxChars);
  if (remaining == 0) return;
  const int16_t lineHeight = GetLineHeight();
  const int32_t rectWidth = r.right - r.left, rectHeight = r.bottom - r.top;
  int32_t top = r.top;
  if (align >= 3) {
    const bool bottom = align >= 7;
    align = static_cast<int16_t>(align - (bottom ? 8 : 4));
    const int16_t height = noWrap ? lineHeight : GetTextHeight(text, static_cast<uint16_t>(rectWidth));
    if (bottom && static_cast<uint16_t>(height) < rectHeight) top = r.bottom - static_cast<uint16_t>(height);
    if (!bottom && height < rectHeight) top += (rectHeight - height) / 2;
  }
  int32_t baseline = top + GetLineAscent();

  HDC dc = DC();
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = saved && GetClipRgn(dc, saved) == 1;
  SectClipRect(r);
  for (;;) {
    TextLine line;
    if (noWrap) {
      line.length = 0;
      while (line.length < remaining && text[line.length] != kReturn) line.length++;
      line.width = TextWidth(text, static_cast<uint16_t>(line.length));
      if (line.width > rectWidth && line.length > 0) {
        // The longest prefix that fits, and at least one character.
        size_t lo = 1, hi = line.length - 1;
        while (lo < hi) {
          const size_t mid = (lo + hi + 1) / 2;
          if (TextWidth(text, static_cast<uint16_t>(mid)) > rectWidth) hi = mid - 1; else lo = mid;
        }
        line.length = lo;
        line.width = TextWidth(text, static_cast<uint16_t>(lo));
      }
    } else {
      line = WrapLine(text, remaining, rectWidth,
                      [&](size_t i, int32_t) { return int32_t{TextWidth(text, static_cast<uint16_t>(i + 1))}; });
    }
    const int32_t x = align == 0 ? r.left : align == 1 ? r.left + (rectWidth - line.width) / 2 : r.right - line.width;
    MoveTo(x, baseline);
    DrawLine(text, line.length, bkMode);
    if (noWrap) break;
    const size_t advance = SkipLineEnd(text, line.length, remaining);
    text += advance;
    remaining -= advance;
    baseline += lineHeight;
    if (remaining == 0) break;
  }
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  if (saved) DeleteObject(saved);
}

void GrafPort::DrawString(const char* text) { DrawLine(text, strlen(text), bkMode); }
