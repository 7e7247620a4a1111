#include "content/ColumnWidths.h"

namespace columns {

std::vector<int> Widths(int clientWidth, const std::vector<Column>& columns,
                        int totalProportion, int fixedWidth) {
    std::vector<int> widths;
    if (columns.empty())
        return widths;
    int available = clientWidth - fixedWidth;
    if (available <= 0)
        available = 0;
    int given = 0;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const auto [width, proportion] = columns[i];
        int result = width < 0 ? 0 : width;
        if (proportion > 0)
            result = static_cast<int>(static_cast<double>(available) * proportion /
                                      totalProportion);
        widths.push_back(result);
        given += result;
    }
    // Never negative: the list control reads negative widths as requests to autosize.
    widths.push_back(clientWidth > given ? clientWidth - given : 0);
    return widths;
}

}  // namespace columns
