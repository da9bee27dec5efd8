/*
 * Sets up the starting position and checks its material and consistency.
 */
#include "tests/support/support.h"

TEST(SetUp, InitialPositionIsConsistent) {
    ASSERT_TRUE(setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"));
    EXPECT_EQ(materialTotal, 78);
    EXPECT_EQ(positionInconsistency(), "");
}
