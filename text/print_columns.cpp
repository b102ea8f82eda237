// Columns of a printed styled text, refused when they would leave no room.
#include "text/print_columns.h"

#include "kernel/error.h"
#include "kernel/number.h"

PrintColumns PrintColumnsOf(Value printColumn, int32_t printableWidth) {
  const int64_t count = IsFixnum(printColumn) ? GetFixnum(printColumn) : 0;
  const int64_t width = count < 1 ? 0 : (printableWidth - kColumnGap * (count - 1)) / count;
  if (width < 1) RaiseError(kErrBadArgument, printColumn);
  return PrintColumns{static_cast<int32_t>(count), static_cast<int32_t>(width)};
}
