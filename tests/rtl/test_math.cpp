/*
 * Checks the integer helpers: MulDiv's rounding and errors, and Round's halves-to-even rule with
 * its range and NaN errors.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KivMath.h"
#include <gtest/gtest.h>

using namespace kiv;

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // Worked halves: 10*72/96 is 7.5, giving 8; 5*1/-2 is -2.5, giving -3. 2147483647*2/2 passes
    // although the product exceeds int32, while a result beyond int32 raises.
    struct Case { int a, b, c, want; } cases[] = {
        {1, 1, 2, 1},   {-1, 1, 2, -1}, {3, 1, 2, 2},   {-3, 1, 2, -2}, {10, 72, 96, 8},
        {5, 1, -2, -3}, {-5, -1, 2, 3}, {2147483647, 2, 2, 2147483647}, {0, 7, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(MulDiv, ZeroDivisorAndOverflowRaise)
{
    EXPECT_THROW(MulDiv(1, 2, 0), EMathError);
    EXPECT_THROW(MulDiv(2147483647, 2, 1), EMathError);
}

TEST(Round, HalvesToEven)
{
    EXPECT_EQ(Round(0.5), 0);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Round(2.51), 3);
    EXPECT_THROW(Round(1e12), EMathError);
    EXPECT_THROW(Round(std::nan("")), EMathError);
}
