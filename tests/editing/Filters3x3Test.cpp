/*
 * Checks the 3×3 filters against slow per-pixel references. Each command runs on an image built by
 * FromBytes, is read back with ToBytes and is compared byte for byte with ReferenceConvolve or
 * ReferenceGaussian run on the same source bytes. CommandKernels lists each command with the
 * corner, edge and centre weights and the divisor it is expected to use, so one reference covers
 * them all. Other tests pin down the untouched frame (first row, last two rows, outer columns),
 * arbitrary kernels and divisors through Spatial3x3, the outlier filter and the kernel tables.
 */
#include "editing/Filters3x3.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace lumora {
namespace {

using test::FromBytes;
using test::TBytes;
using test::ToBytes;

// Straightforward per-pixel convolution: weights w[col][row], col and row
// from 0 (left / top).
TBytes ReferenceConvolve(const TBytes& src, const int w[3][3], int divisor) {
    // Copying src first keeps every pixel outside the loop bounds. Reading only from src means
    // each output uses the original neighbours, never ones already filtered.
    TBytes out = src;
    // y + 2 < height leaves the last two rows unchanged as well as the first; on a 3-row image the
    // loop never runs.
    for (int y = 1; y + 2 < src.height; ++y)
        for (int x = 1; x + 1 < src.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        s += w[dx + 1][dy + 1] * src.At(x + dx, y + dy, c);
                // Division truncates towards zero before the clamp, so a sum of -20 over divisor 9
                // gives -2 and then 0; a negative divisor flips the sign the same way.
                out.Ref(x, y, c) = uint8_t(std::clamp(s / divisor, 0, 255));
            }
    return out;
}

// Outlier reference: sums the 3×3 block, optionally without the centre, divides by q and replaces
// a channel only when it differs from that mean by more than t. q must be non-zero, so callers
// pass max(1, q).
TBytes ReferenceGaussian(const TBytes& src, int t, bool excludeCentre, int q) {
    TBytes out = src;
    for (int y = 1; y + 2 < src.height; ++y)
        for (int x = 1; x + 1 < src.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        if (!(excludeCentre && dx == 0 && dy == 0)) s += src.At(x + dx, y + dy, c);
                // With q = 2 the quotient can exceed 255, hence the min; no lower clamp is needed
                // because every term is non-negative.
                int m = std::min(255, s / q);
                // The test is strict >, so with t = 0 a channel equal to its mean stays and a
                // uniform image is unchanged; a negative t replaces every frame channel.
                if (std::abs(src.At(x, y, c) - m) > t) out.Ref(x, y, c) = uint8_t(m);
            }
    return out;
}

// One command and the symmetric kernel it should apply: corner weights on the four diagonal cells,
// edge weights on the four side cells.
struct TNamedKernel {
    std::string name;
    int corner, edge, centre, divisor;
    std::function<void(TDibGraphic&)> run;
};

// The kernels of the commands, written out from their tables.
std::vector<TNamedKernel> CommandKernels() {
    std::vector<TNamedKernel> all;
    // Each kernel's weights sum to its divisor, e.g. MeanRemoval n gives 8 × -1 + (17 - n) = 9 -
    // n; this is why uniform images come back unchanged.
    for (int n = 1; n <= 8; ++n)
        all.push_back({"MeanRemoval" + std::to_string(n), -1, -1, 17 - n, 9 - n,
                       [n](TDibGraphic& im) { MeanRemoval(im, n); }});
    for (int n = 1; n <= 4; ++n) {
        // HighPassMedium sums to 4 × -1 + (9 - n) = 5 - n; HighPassLight sums to 4 × 1 + 4 × -2 +
        // (9 - n) = 5 - n.
        all.push_back({"HighPassMedium" + std::to_string(n), 0, -1, 9 - n, 5 - n,
                       [n](TDibGraphic& im) { HighPassMedium(im, n); }});
        all.push_back({"HighPassLight" + std::to_string(n), 1, -2, 9 - n, 5 - n,
                       [n](TDibGraphic& im) { HighPassLight(im, n); }});
    }
    // Soften n's divisor is 4 × 1 + 4 × 2 + centre = 12 + centre.
    const int centres[7] = {32, 16, 8, 6, 5, 4, 3};
    for (int n = 1; n <= 7; ++n)
        all.push_back({"Soften" + std::to_string(n), 1, 2, centres[n - 1], 12 + centres[n - 1],
                       [n](TDibGraphic& im) { Soften(im, n); }});
    // Tables written out: 4 × 10 + 4 × 15 + 20 = 120, and likewise 120 and 123 for levels 9 and
    // 10.
    all.push_back({"Soften8", 10, 15, 20, 120, [](TDibGraphic& im) { Soften(im, 8); }});
    all.push_back({"Soften9", 12, 14, 16, 120, [](TDibGraphic& im) { Soften(im, 9); }});
    all.push_back({"Soften10", 13, 14, 15, 123, [](TDibGraphic& im) { Soften(im, 10); }});
    all.push_back({"DeFocus0", 1, 1, 1, 9, [](TDibGraphic& im) { DeFocus(im, 0); }});
    // a = 254 gives d = 10 (250 ≤ 254) and c = 102, because 101 × 100 div 40 = 252 falls short
    // while 102 gives 255; the divisor is 4 + 40 + 102 = 146.
    all.push_back({"DeFocus254", 1, 10, 102, 146, [](TDibGraphic& im) { DeFocus(im, 254); }});
    // a = 143 (slider 112): d = 5 (125 ≤ 143), c = 29 (29 × 100 div 20 = 145).
    all.push_back({"DeFocus143", 1, 5, 29, 53, [](TDibGraphic& im) { DeFocus(im, 143); }});
    return all;
}

TEST(Filters3x3Test, CommandKernelsMatchReference) {
    // Widths around the 16-byte blocks, including rows narrower than one.
    for (int width : {3, 4, 6, 7, 12, 37}) {
        // Nine rows give six filtered rows, 1 to 6.
        TBytes src = test::RandomBytes(width, 9, uint32_t(width));
        for (const auto& k : CommandKernels()) {
            int w[3][3];
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 3; ++dy) {
                    // Cells where neither index is 1 are the diagonal ones.
                    bool cornerCell = dx != 1 && dy != 1;
                    w[dx][dy] = (dx == 1 && dy == 1) ? k.centre : cornerCell ? k.corner : k.edge;
                }
            auto image = FromBytes(src);
            k.run(*image);
            EXPECT_EQ(ToBytes(*image), ReferenceConvolve(src, w, k.divisor))
                << k.name << " width " << width;
        }
    }
}

TEST(Filters3x3Test, GeneralKernelsAndDivisors) {
    TBytes src = test::RandomBytes(29, 11, 7);
    struct TCase {
        int w[3][3];
        int divisor;
    } cases[] = {
        {{{1, 2, 3}, {-4, 5, -6}, {7, 0, 1}}, 9},         // asymmetric, signed
        {{{1, 2, 3}, {-4, 5, -6}, {7, 0, 1}}, -3},        // negative divisor truncates towards zero
        {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0},           // divisor 0 counts as 1: identity
        {{{200, 100, 50}, {30, 40, 60}, {10, 20, 5}}, 7}, // positive sums beyond 16-bit signed
        {{{3000, -100, 50}, {30, -4000, 60}, {10, 20, 5}}, 1000}, // wide sums
    };
    for (const auto& tc : cases) {
        TKernel3x3 kernel;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                kernel.k[col * 3 + row] = int16_t(tc.w[col][row]);
        auto image = FromBytes(src);
        Spatial3x3(*image, kernel, tc.divisor);
        // The reference gets divisor 1 where the filter is expected to treat 0 as 1.
        EXPECT_EQ(ToBytes(*image), ReferenceConvolve(src, tc.w, tc.divisor == 0 ? 1 : tc.divisor))
            << "divisor " << tc.divisor;
    }
}

TEST(Filters3x3Test, UniformImagesAndShortImagesAreUnchanged) {
    TBytes uniform = test::UniformBytes(23, 8, 200, 17, 255);
    for (const auto& k : CommandKernels()) {
        auto image = FromBytes(uniform);
        k.run(*image);
        EXPECT_EQ(ToBytes(*image), uniform) << k.name;
    }
    auto image = FromBytes(uniform);
    // With the centre excluded and q = 8, each pixel's mean is its own value, so nothing differs
    // by more than 0.
    GaussianBlur3x3(*image, 0, true, 8);
    EXPECT_EQ(ToBytes(*image), uniform);

    // Three rows: nothing happens at all.
    TBytes shortImage = test::RandomBytes(10, 3, 3);
    // Three rows is fewer than the four the frame needs, so neither filter may touch any pixel.
    image = FromBytes(shortImage);
    MeanRemoval(*image, 8);
    GaussianBlur3x3(*image, 0, false, 9);
    EXPECT_EQ(ToBytes(*image), shortImage);
}

TEST(Filters3x3Test, BordersAndLastTwoRowsNeverChange) {
    TBytes src = test::RandomBytes(17, 10, 11);
    auto image = FromBytes(src);
    MeanRemoval(*image, 8);
    TBytes out = ToBytes(*image);
    // Height 10: rows 0, 8 and 9 must keep their bytes, and below, the first and last columns of
    // every row.
    for (int x = 0; x < src.width; ++x)
        for (int c = 0; c < 3; ++c)
            for (int y : {0, src.height - 2, src.height - 1})
                EXPECT_EQ(out.At(x, y, c), src.At(x, y, c));
    for (int y = 0; y < src.height; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x : {0, src.width - 1})
                EXPECT_EQ(out.At(x, y, c), src.At(x, y, c));
    // Guards against a filter that does nothing passing the checks above.
    EXPECT_NE(out, src);
}

TEST(Filters3x3Test, GaussianAndOutlierMatchReference) {
    TBytes noise = test::RandomBytes(21, 9, 5);
    TBytes photo = test::PhotoLikeBytes(21, 9, 5);
    struct TCase {
        int t;
        bool exclude;
        int q;
    } cases[] = {{0, false, 9},  {63, false, 9}, {254, false, 9}, {0, true, 8},
                 {100, true, 8}, {-5, false, 9}, {10, false, 2},  {0, true, 0}};
    for (const TBytes* src : {&noise, &photo})
        for (const auto& tc : cases) {
            auto image = FromBytes(*src);
            GaussianBlur3x3(*image, tc.t, tc.exclude, tc.q);
            EXPECT_EQ(ToBytes(*image), ReferenceGaussian(*src, tc.t, tc.exclude, std::max(1, tc.q)))
                << "t " << tc.t << " q " << tc.q;
        }
    // Slider 1 (t = 254) leaves a photograph alone.
    auto image = FromBytes(photo);
    GaussianBlur3x3(*image, 254, false, 9);
    EXPECT_EQ(ToBytes(*image), photo);
}

TEST(Filters3x3Test, OutlierReplacesIsolatedPixelByItsNeighbours) {
    TBytes src = test::UniformBytes(5, 5, 40, 40, 40);
    src.Ref(2, 2, 0) = 255;
    // Its neighbours see a mean of 66 (26 away); the pixel itself is 215 away.
    auto image = FromBytes(src);
    // Only the centre's blue channel was raised; with the centre excluded its own mean is 8 × 40 /
    // 8 = 40, so it is restored, while each neighbour stays within t = 100.
    GaussianBlur3x3(*image, 100, true, 8);
    EXPECT_EQ(ToBytes(*image), test::UniformBytes(5, 5, 40, 40, 40));
}

TEST(Filters3x3Test, KernelTables) {
    // Mean removal 8 is the strongest (divisor 1); 1 has centre 16, divisor 8.
    EXPECT_EQ(MeanRemovalKernel(8).Sum(), 1);
    EXPECT_EQ(MeanRemovalKernel(1).k[4], 16);
    // Centre 16 plus eight -1 weights sums to 8, matching divisor 9 - 1.
    EXPECT_EQ(MeanRemovalKernel(1).Sum(), 8);
    // Defocus: d the largest of 12..2 with 25d ≤ a, c the smallest c ≥ d² with c·100 div 4d ≥ a.
    struct {
        int a, d, c;
    } defocus[] = {{0, 1, 1},  {24, 1, 1},     {25, 1, 1},   {49, 1, 2},
                   {50, 2, 4}, {254, 10, 102}, {199, 7, 56}, {200, 8, 64}};
    for (const auto& tc : defocus) {
        TKernel3x3 k = DeFocusKernel(tc.a);
        EXPECT_EQ(k.k[0], 1) << tc.a;
        EXPECT_EQ(k.k[1], tc.d) << tc.a;
        EXPECT_EQ(k.k[4], tc.c) << tc.a;
    }
}

} // namespace
} // namespace lumora
