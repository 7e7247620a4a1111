// The width rule of the proportional list control, kept apart from the window so that
// it can be checked without a display.
#pragma once

#include <utility>
#include <vector>

namespace columns {

// One column: its fixed width in pixels and its proportion (0 or less: fixed width).
using Column = std::pair<int, int>;

// Widths of the columns in a client area `clientWidth` pixels wide. Proportional columns
// share what the fixed ones leave (truncated toward zero); the last column takes the
// remainder (never less than 0), so the widths add up to the client width.
std::vector<int> Widths(int clientWidth, const std::vector<Column>& columns,
                        int totalProportion, int fixedWidth);

}  // namespace columns
