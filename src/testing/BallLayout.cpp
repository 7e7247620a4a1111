#include "testing/BallLayout.h"

namespace balls {

int BallsPerRow(int width) {
    const int perRow = (width - 4) / 20;
    return perRow < 1 ? 1 : perRow;
}

Layout ComputeLayout(int width, int count) {
    Layout layout;
    if (count <= 0)
        return layout;
    layout.places.reserve(count);
    if (width - 4 >= 20 * count) {
        for (int i = 0; i < count; ++i)
            layout.places.push_back(Place{width / 2 + 20 * i - (20 * count) / 2, 2, 3});
        return layout;
    }
    layout.oneRow = false;
    const int perRow = BallsPerRow(width);
    const int margin = width - 4 > 0 ? ((width - 4) % 20) / 2 : 0;
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        layout.places.push_back(Place{margin + 20 * column + 2, 20 * row + 2, 20 * row + 3});
    }
    return layout;
}

int RequiredHeight(int width, int count) {
    if (count <= 0)
        return 2;
    const int perRow = BallsPerRow(width);
    return 20 * ((count + perRow - 1) / perRow) + 2;
}

}  // namespace balls
