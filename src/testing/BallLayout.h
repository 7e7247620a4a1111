// Where the ball control draws its balls: one centred row when they fit, otherwise rows
// of as many 20-pixel places as the width allows.
#pragma once

#include <vector>

namespace balls {

struct Place {
    int x = 0;
    int y = 0;
    int labelY = 0;  // top of the rectangle in which the number is centred
};

struct Layout {
    bool oneRow = true;
    std::vector<Place> places;
};

// Balls per row when they wrap; at least one, so that a narrow control stacks them.
int BallsPerRow(int width);
Layout ComputeLayout(int width, int count);
// Height the control needs at this width: 20 per row plus 2 (2 when there are no balls).
int RequiredHeight(int width, int count);

}  // namespace balls
