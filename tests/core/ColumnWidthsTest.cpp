#include "content/ColumnWidths.h"

#include <gtest/gtest.h>

namespace {

using columns::Column;

TEST(ColumnWidths, ProportionalColumnsFillTheClientWidth) {
    struct Case {
        int clientWidth;
        std::vector<Column> columns;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {300, {{80, 1}, {80, 2}}, {100, 200}},
        {301, {{80, 1}, {80, 1}, {80, 2}}, {75, 75, 151}},
        {301, {{80, 2}, {80, 1}}, {200, 101}},
        {7, {{80, 1}, {80, 2}}, {2, 5}},
        {500, {{80, 1}}, {500}},
        // Fixed columns keep their width; the proportional ones share the rest.
        {400, {{80, 0}, {80, 1}}, {80, 320}},
        {400, {{80, 0}, {80, 1}, {80, 1}}, {80, 160, 160}},
        {401, {{-5, 0}, {80, 1}, {80, 3}}, {0, 100, 301}},
        // Narrower than the fixed columns: the proportional ones get nothing, and the
        // last column no negative width (which the control would read as "autosize").
        {50, {{80, 0}, {80, 1}, {80, 1}}, {80, 0, 0}},
        {50, {{80, 0}, {80, 1}}, {80, 0}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        int total = 0;
        int fixed = 0;
        for (const auto& [width, proportion] : c.columns) {
            if (proportion > 0)
                total += proportion;
            else if (width > 0)
                fixed += width;
        }
        SCOPED_TRACE(::testing::Message() << "width " << c.clientWidth << ", "
                                          << c.columns.size() << " columns");
        EXPECT_EQ(columns::Widths(c.clientWidth, c.columns, total, fixed), c.expected);
    }
}

}  // namespace
