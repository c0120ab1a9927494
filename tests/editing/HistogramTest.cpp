/*
 * Checks the histogram routines against references computed pixel by pixel in the tests.
 * DoCalcHistogram fills a THistogramSet with six 256-bin series (red, green, blue, grey,
 * saturation, hue), per-series sums and sums of squares, the peak bin and the pixel count.
 * DoCalcMidtones and LUT2Histogram fill the same set from the midtone levels and from the editing
 * tables. Each test builds its own picture with PaintImage and reads the results through accessors
 * such as Mean, Sd, Grey and Sat.
 */
#include "editing/Histogram.h"

#include "CorrectionTestImages.h"
#include "editing/Hls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace lumora {
namespace {

using test::PaintImage;
using test::PixelAt;
using test::Rgb;

// A fixed seed gives the same picture on every run, so a failing bin can be reproduced.
std::unique_ptr<TDibGraphic> RandomImage(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    return PaintImage(w, h, [&](int, int) {
        return Rgb{int(gen() % 256), int(gen() % 256), int(gen() % 256)};
    });
}

TEST(Histogram, CountsAndStatisticsMatchAPerPixelReference) {
    auto image = RandomImage(37, 23, 5);
    THistogramSet hist;
    // All three flags are set so that every series and slot is filled for the comparison below.
    DoCalcHistogram(*image, hist, true, true, true);

    // Long double sums keep the reference comparable with EXPECT_EQ, with no rounding margin.
    uint32_t bins[6][256] = {};
    long double sum[6] = {}, sq[6] = {};
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x) {
            const Rgb p = PixelAt(*image, x, y);
            const THls c = RgbToHls(p.r, p.g, p.b);
            // Grey is the 30/60/10 weighted mean cut to an integer. Saturation and hue go from the
            // 0..3600 HLS scale to 0..255 and are capped at 255; for example, H = 2400 gives 2400
            // × 255 / 3600 = 170.
            const int v[6] = {p.r,
                              p.g,
                              p.b,
                              (30 * p.r + 60 * p.g + 10 * p.b) / 100,
                              std::min(255, c.S * 255 / 3600),
                              std::min(255, c.H * 255 / 3600)};
            for (int s = 0; s < 6; ++s) {
                ++bins[s][v[s]];
                sum[s] += v[s];
                sq[s] += (long double)v[s] * v[s];
            }
        }
    // The peak is the largest bin over all six series, not per series.
    uint32_t peak = 0;
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(hist.Bins[s][i], bins[s][i]) << "series " << s << " bin " << i;
            peak = std::max(peak, bins[s][i]);
        }
    EXPECT_EQ(hist.Peak, peak);
    EXPECT_EQ(hist.N, 37 * 23);
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(hist.Sum[s], sum[s]);
        EXPECT_EQ(hist.SumSq[s], sq[s]);
        const long double mean = sum[s] / (37 * 23);
        // Sd is the population deviation, sqrt(E[v²] − mean²), dividing by N rather than N − 1.
        EXPECT_NEAR(double(hist.Sd(s)), std::sqrt(double(sq[s] / (37 * 23) - mean * mean)), 1e-9);
    }
}

TEST(Histogram, SaturationAndHueOnlyWithTheirFlags) {
    auto image = RandomImage(8, 8, 9);
    THistogramSet hist;
    // With no flags the saturation and hue series stay empty.
    DoCalcHistogram(*image, hist, false, false, false);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(hist.Sat()[i], 0u);
        EXPECT_EQ(hist.Hue()[i], 0u);
    }
    // With only the first flag, the two series together hold 64 counts, one per pixel of the 8 × 8
    // picture, so this flag fills just one of them. The earlier call leaves nothing behind in
    // them.
    DoCalcHistogram(*image, hist, true, false, false);
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += hist.Sat()[i] + hist.Hue()[i];
    EXPECT_EQ(total, 64u);
}

TEST(Histogram, BrightestAndDarkestSlots) {
    // Red has the largest sum, blue the smallest.
    auto image = PaintImage(4, 4, [](int x, int) { return Rgb{200, 100 + x, 20}; });
    THistogramSet hist;
    // Only the third flag is needed for the brightest and darkest slots.
    DoCalcHistogram(*image, hist, false, false, true);
    // Sums over 16 pixels: red 3200, green 1624, blue 320.
    EXPECT_EQ(hist.BrightSum, hist.Sum[hsRed]);
    EXPECT_EQ(hist.DarkSum, hist.Sum[hsBlue]);
    EXPECT_EQ(hist.DarkSumSq, hist.SumSq[hsBlue]);

    // On a grey image every channel ties with grey, which keeps both slots.
    auto grey = PaintImage(4, 4, [](int x, int y) {
        return Rgb{x * 10 + y, x * 10 + y, x * 10 + y};
    });
    DoCalcHistogram(*grey, hist, false, false, true);
    EXPECT_EQ(hist.BrightSum, hist.Sum[hsGrey]);
    EXPECT_EQ(hist.DarkSum, hist.Sum[hsGrey]);
}

TEST(Histogram, EmptyImageCountsAsOnePixel) {
    TDibGraphic empty;
    THistogramSet hist;
    // An empty picture leaves N at 1, so Mean and Sd divide by one and give 0 instead of dividing
    // by zero.
    DoCalcHistogram(empty, hist, true, true, true);
    EXPECT_EQ(hist.N, 1);
    EXPECT_EQ(hist.Mean(hsRed), 0);
    EXPECT_EQ(hist.Sd(hsRed), 0);

    // Rows of a palette picture are not read as colour pixels.
    TDibGraphic palette;
    palette.NewImage(3, 2, ifGray8);
    DoCalcHistogram(palette, hist, true, true, true);
    EXPECT_EQ(hist.N, 1);
    EXPECT_EQ(hist.Peak, 0u);
}

TEST(Histogram, SdOfAUniformLargeImageIsZeroNotNaN) {
    // Sums whose variance comes out a hair below zero in floating point.
    THistogramSet hist;
    // 24 million pixels of level 251 with SumSq nudged down, so SumSq / N − mean² turns slightly
    // negative; Sd must treat this as 0.
    hist.N = 24000000;
    hist.Sum[hsRed] = 251.0L * 24000000;
    hist.SumSq[hsRed] = 251.0L * 251.0L * 24000000 * (1 - 1e-18L);
    EXPECT_EQ(hist.Sd(hsRed), 0);
}

TEST(Histogram, Midtones) {
    // Grey levels: 10 (outside), 100 three times, 200 once, 250 (outside).
    const int levels[6] = {10, 100, 100, 100, 200, 250};
    auto image = PaintImage(6, 1, [&](int x, int) { return Rgb{levels[x], levels[x], levels[x]}; });
    THistogramSet hist;
    // Only the midtone pixels enter N and the Bright statistics: 100, 100, 100 and 200 give mean
    // 125 and variance (3 × 625 + 5625) / 4 = 1875.
    DoCalcMidtones(*image, hist);
    EXPECT_EQ(hist.N, 4);
    EXPECT_EQ(hist.BrightMean(), 125);
    EXPECT_NEAR(double(hist.BrightSd()), std::sqrt(1875.0), 1e-12);
    EXPECT_EQ(hist.MidMedian, 100);
    EXPECT_EQ(hist.MidMode, 100);
    // The grey bins still count the levels outside the midtones.
    EXPECT_EQ(hist.Grey()[10], 1u);
    EXPECT_EQ(hist.Grey()[250], 1u);

    // Ties for the mode go to the first level; the median needs more than half.
    const int tied[4] = {50, 50, 60, 60};
    auto image2 = PaintImage(4, 1, [&](int x, int) { return Rgb{tied[x], tied[x], tied[x]}; });
    // The mode stays at 50 because 60 only ties it. The median is 60 because two of four pixels at
    // 50 is not more than half.
    DoCalcMidtones(*image2, hist);
    EXPECT_EQ(hist.MidMode, 50);
    EXPECT_EQ(hist.MidMedian, 60);
}

TEST(Histogram, TablesAsCurves) {
    TEditingState st;
    // The other tables are left at their defaults, which read back as identity curves: bin i holds
    // i.
    st.LUT_R[10] = 99;
    THistogramSet hist;
    LUT2Histogram(st, hist);
    EXPECT_EQ(hist.Red()[10], 99u);
    EXPECT_EQ(hist.Green()[10], 10u);
    EXPECT_EQ(hist.Grey()[200], 200u);
    // The peak is the top of the identity curves, 255.
    EXPECT_EQ(hist.Peak, 255u);
}

} // namespace
} // namespace lumora
