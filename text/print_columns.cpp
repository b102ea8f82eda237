// Columns of a printed styled text, refused when they would leave no room: one while the program
// has never set print-column.
#include "text/print_columns.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/number.h"

PrintColumns PrintColumnsOf(Value printColumn, int32_t printableWidth) {
  const Value columns = printColumn == NO_VALUE ? MakeFixnum(1) : printColumn;
  const int64_t count = IsFixnum(columns) ? GetFixnum(columns) : 0;
  const int64_t width = count < 1 ? 0 : (printableWidth - kColumnGap * (count - 1)) / count;
  if (width < 1) RaiseError(kErrBadArgument, columns);
  return PrintColumns{static_cast<int32_t>(count), static_cast<int32_t>(width)};
}
