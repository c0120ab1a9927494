/*
 * Checks that two TShowRandom generators from one seed replay identical draws, with Next within
 * [0, 1), Below(n) within [0, n), and Below(0) giving 0.
 */
#include "slideshow/Random.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ShowRandom, SameSeedReplaysTheSameDrawsInRange) {
    TShowRandom a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const double x = a.Next();
        EXPECT_EQ(x, b.Next());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        const int k = a.Below(7);
        EXPECT_EQ(k, b.Below(7));
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 7);
    }
    EXPECT_EQ(a.Below(0), 0);
}

} // namespace
} // namespace lumora
