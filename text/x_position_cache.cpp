// The steps of a text view's x-position caches.
#include "text/x_position_cache.h"

namespace {

// Room grows by whole blocks of 256 positions.
void MakeRoom(std::vector<uint16_t>& positions, uint32_t entries) {
  // Rounds up to whole blocks: 257 entries give (256 / 256 + 1) * 256 = 512. Zero entries never
  // reach the subtraction, since no size is below 0.
  if (positions.size() < entries) positions.resize(((entries - 1) / 256 + 1) * 256);
}

}  // namespace

const uint16_t* XPositionCache::CaretLine(uint32_t line, uint32_t chars) const {
  // The count must match exactly, so a line that gained or lost characters is measured anew.
  return static_cast<int32_t>(line) == caretLine_ && caretLineChars_ == chars ? caretLineX_.data() : nullptr;
}

const uint16_t* XPositionCache::Measured(uint32_t line, uint32_t entries) const {
  return static_cast<int32_t>(line) == measuredLine_ && measuredX_.size() >= entries ? measuredX_.data() : nullptr;
}

void XPositionCache::Drop() {
  // A line of -1 marks a cache as empty; the vectors keep their room for the next measuring.
  caretLine_ = -1;
  measuredLine_ = -1;
}

void XPositionCache::DropCaretLine() { caretLine_ = -1; }

void XPositionCache::DropMeasured() { measuredLine_ = -1; }

uint16_t* XPositionCache::CaretLineRoom(uint32_t entries) {
  // Growing may move the positions, so a pointer got earlier from CaretLine must not be used after
  // this.
  MakeRoom(caretLineX_, entries);
  return caretLineX_.data();
}

void XPositionCache::CaretLineMeasured(uint32_t line, uint32_t chars) {
  caretLineChars_ = chars;
  caretLine_ = static_cast<int32_t>(line);
}

uint16_t* XPositionCache::MeasuredRoom(uint32_t entries) {
  MakeRoom(measuredX_, entries);
  return measuredX_.data();
}

const uint16_t* XPositionCache::LineMeasured(uint32_t line) {
  measuredLine_ = static_cast<int32_t>(line);
  return measuredX_.data();
}
