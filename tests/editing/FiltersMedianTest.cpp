/*
 * Checks the median filter against a brute-force copy of its rules. InWindow defines which offsets
 * in a 7 × 7 square belong to each of the nine levels. ReferenceMedian sorts each channel's
 * clamped neighbours and takes the middle value, keeping the pixel instead when the spot rule says
 * so. The tests run Median on random, uniform, speckled and striped pictures and compare the
 * result byte for byte with this reference.
 */
#include "editing/FiltersMedian.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lumora {
namespace {

using test::FromBytes;
using test::TBytes;
using test::ToBytes;

// The windows of the nine levels, from the level table.
bool InWindow(int level, int dx, int dy) {
    // d is the Manhattan distance, so level 1 is the plus of five cells and level 4 the diamond of
    // 13.
    int ax = std::abs(dx), ay = std::abs(dy), d = ax + ay;
    bool onAxes = ax == 0 || ay == 0;
    switch (level) {
    case 1:
        return d <= 1;
    case 2:
        return ax <= 1 && ay <= 1;
    case 3:
        return onAxes && d <= 2;
    case 4:
        return d <= 2;
    case 5:
        // The radius-2 diamond (13 cells) plus the four axis cells at distance 3 gives 17.
        return d <= 2 || (onAxes && d == 3);
    case 6:
        return ax <= 2 && ay <= 2;
    case 7:
        return d <= 3;
    case 8:
        // The full square has 49 cells; removing the 4 corners (d = 6) and the 8 cells next to
        // them (d = 5) leaves 37.
        return ax <= 3 && ay <= 3 && d != 5 && d != 6;
    default:
        return ax <= 3 && ay <= 3;
    }
}

// Edge pixels are repeated by clamping, and each of the three channels is filtered on its own.
TBytes ReferenceMedian(const TBytes& src, int level, int spot) {
    TBytes out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int c = 0; c < 3; ++c) {
                std::vector<int> v;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx)
                        if (InWindow(level, dx, dy))
                            v.push_back(src.At(std::clamp(x + dx, 0, src.width - 1),
                                               std::clamp(y + dy, 0, src.height - 1), c));
                std::sort(v.begin(), v.end());
                // Every window count is odd (5 to 49), so (size - 1) / 2 is the exact middle; for
                // 5 cells this is index 2.
                int median = v[(v.size() - 1) / 2];
                int b = src.At(x, y, c);
                // Spot 0 always takes the median. Otherwise the byte must exceed 4 × |spot|, and
                // it must lie above the median for a positive spot or below it for a negative one.
                // For example, spot 8 replaces a 40 among zeros but keeps a 32.
                bool take =
                    spot == 0 || (b > std::abs(4 * spot) && (spot < 0 ? b < median : b > median));
                out.Ref(x, y, c) = uint8_t(take ? median : b);
            }
    return out;
}

TEST(FiltersMedianTest, EveryLevelMatchesReference) {
    // The window sizes are pinned first, so a wrong table cannot make the reference agree with the
    // filter by accident.
    const int expectedCounts[9] = {5, 9, 9, 13, 17, 25, 25, 37, 49};
    for (int level = 1; level <= 9; ++level) {
        int cells = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                cells += InWindow(level, dx, dy);
        ASSERT_EQ(cells, expectedCounts[level - 1]);
        EXPECT_EQ(MedianCellCount(level), cells);
        // Image sizes: narrower than a vector, around it, and wider than the window.
        for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 5}, std::pair{5, 3}, std::pair{6, 8},
                            std::pair{23, 9}}) {
            // The seed depends on level and width, so each level and size gets its own picture.
            TBytes src = test::RandomBytes(w, h, uint32_t(level * 100 + w));
            auto image = FromBytes(src);
            Median(*image, level, 0);
            EXPECT_EQ(ToBytes(*image), ReferenceMedian(src, level, 0))
                << "level " << level << " " << w << "x" << h;
        }
    }
}

TEST(FiltersMedianTest, SpotRuleMatchesReference) {
    TBytes src = test::RandomBytes(19, 7, 99);
    for (int level : {1, 2, 5})
        for (int spot : {-8, -7, -1, 1, 3, 8, 64, -100}) {
            auto image = FromBytes(src);
            Median(*image, level, spot);
            EXPECT_EQ(ToBytes(*image), ReferenceMedian(src, level, spot))
                << "level " << level << " spot " << spot;
        }
}

TEST(FiltersMedianTest, UniformImagesStayAndSingleSpeckleGoes) {
    // The arguments are blue, green, red; every window holds one value per channel, so each level
    // must return the input.
    TBytes uniform = test::UniformBytes(13, 9, 9, 130, 251);
    for (int level = 1; level <= 9; ++level) {
        auto image = FromBytes(uniform);
        Median(*image, level, 0);
        EXPECT_EQ(ToBytes(*image), uniform) << level;
    }
    // Despeckle level 2: a single white pixel in black disappears.
    TBytes speckle = test::UniformBytes(9, 9, 0, 0, 0);
    for (int c = 0; c < 3; ++c)
        speckle.Ref(4, 4, c) = 255;
    auto image = FromBytes(speckle);
    // In the 3 × 3 window the centre's sorted values are eight 0s and one 255, so the middle is 0.
    // Each neighbour sees at most one 255, so it stays 0 too.
    Median(*image, 2, 0);
    EXPECT_EQ(ToBytes(*image), test::UniformBytes(9, 9, 0, 0, 0));
}

TEST(FiltersMedianTest, SaltRemovalKeepsDimSpots) {
    // +8 needs a byte above 32: a spot of 32 stays, one of 33 goes.
    TBytes src = test::UniformBytes(9, 9, 0, 0, 0);
    // With spot 8 the threshold is 32: the 32 is not above it and survives, while the 33 is and is
    // above its median of 0.
    src.Ref(2, 2, 1) = 32;
    src.Ref(6, 6, 1) = 33;
    auto image = FromBytes(src);
    Median(*image, 1, 8);
    TBytes out = ToBytes(*image);
    EXPECT_EQ(out.At(2, 2, 1), 32);
    EXPECT_EQ(out.At(6, 6, 1), 0);
    // Pepper removal leaves bright spots alone.
    image = FromBytes(src);
    // Both spots lie above their median, and the black pixels are not above the threshold, so
    // nothing qualifies for pepper removal.
    Median(*image, 1, -8);
    EXPECT_EQ(ToBytes(*image), src);
}

TEST(FiltersMedianTest, EdgeColumnsUseTheirOwnChannel) {
    // Blue 0, green 200, red 100 everywhere except one column: the border
    // pixels must never pick up another channel's values.
    TBytes src = test::UniformBytes(4, 4, 0, 200, 100);
    for (int y = 0; y < 4; ++y)
        src.Ref(3, y, 2) = 90;
    auto image = FromBytes(src);
    // Level 9 clamps most of its 7 × 7 window onto the 4 × 4 border. Green is 200 and blue 0 on
    // every pixel, so any other value in these columns could only come from another channel.
    Median(*image, 9, 0);
    TBytes out = ToBytes(*image);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(out.At(0, y, 1), 200);
        EXPECT_EQ(out.At(3, y, 0), 0);
    }
}

} // namespace
} // namespace lumora
