// Where the ball control puts its balls and how high it needs to be.
#include "testing/BallLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(BallLayoutTest, WrapsOrCentresAsTheWidthAllows) {
    struct Case {
        const char* name;
        int width;
        int count;
        bool oneRow;
        int height;
        int firstX;
        int lastX;
        int lastY;
    } cases[] = {
        // (200 - 4) / 20 = 9 a row: rows of 9, 9 and 2; margin ((196 % 20) / 2) = 8.
        {"20 balls in 200 pixels", 200, 20, false, 62, 10, 10 + 20, 42},
        // 404 - 4 >= 160: one row, first x = 202 + 0 - 80 = 122.
        {"8 balls in 404 pixels", 404, 8, true, 22, 122, 122 + 140, 2},
        // Exactly fits: 20 * 10 = 200 = 204 - 4.
        {"10 balls filling the row", 204, 10, true, 22, 2, 182, 2},
        {"one more than fits", 204, 11, false, 42, 2, 2, 22},
        {"narrower than one ball", 10, 3, false, 62, 5, 5, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const balls::Layout layout = balls::ComputeLayout(c.width, c.count);
        ASSERT_EQ(static_cast<int>(layout.places.size()), c.count);
        EXPECT_EQ(layout.oneRow, c.oneRow);
        EXPECT_EQ(balls::RequiredHeight(c.width, c.count), c.height);
        EXPECT_EQ(layout.places.front().x, c.firstX);
        EXPECT_EQ(layout.places.back().x, c.lastX);
        EXPECT_EQ(layout.places.back().y, c.lastY);
    }
}

TEST(BallLayoutTest, NoBallsNeedTwoPixels) {
    EXPECT_TRUE(balls::ComputeLayout(200, 0).places.empty());
    EXPECT_EQ(balls::RequiredHeight(200, 0), 2);
}

TEST(BallLayoutTest, NumbersSitOneBelowTheBallsTop) {
    const balls::Layout wrapped = balls::ComputeLayout(200, 20);
    EXPECT_EQ(wrapped.places[9].y, 22);
    EXPECT_EQ(wrapped.places[9].labelY, 23);
    EXPECT_EQ(wrapped.places[9].x, 10);
    const balls::Layout row = balls::ComputeLayout(404, 8);
    EXPECT_EQ(row.places[0].labelY, 3);
}

}  // namespace
