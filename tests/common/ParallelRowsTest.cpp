#include "common/ParallelRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

TEST(ParallelRows, EveryRowExactlyOnce) {
    struct Case {
        int height, bands;
    };
    // More bands than rows, uneven bands, one band, no rows.
    for (const Case c : {Case{5, 9}, Case{1001, 3}, Case{7, 1}, Case{0, 4}}) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, " << c.bands << " bands");
        std::vector<int> seen(size_t(c.height), 0);
        ParallelRows(c.height, c.bands, [&](int y0, int y1) {
            ASSERT_LT(y0, y1); // no empty band
            for (int y = y0; y < y1; ++y)
                ++seen[size_t(y)];
        });
        EXPECT_EQ(seen, std::vector<int>(size_t(c.height), 1));
    }
}

TEST(ParallelRows, SmallPicturesStayOnOneThread) {
    EXPECT_EQ(RowBands(1000, 1000), 1); // below 1 MP
    EXPECT_EQ(RowBands(4000, 3000, 1), 1);
    EXPECT_EQ(RowBands(4000, 3000, 6), 6);
    EXPECT_EQ(RowBands(100000, 2, 6), 2); // at most one band a row
    EXPECT_GE(RowBands(4000, 3000), 1);
    EXPECT_EQ(RowBands(0, 0), 1);
}

} // namespace
} // namespace lumora
