#include "editing/AutoCorrections.h"

#include "CorrectionTestImages.h"
#include "editing/Hls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumora {
namespace {

using test::PaintImage;
using test::PixelAt;
using test::Rgb;

// A grey image holding each of the given levels `count` times.
std::unique_ptr<TDibGraphic> GreyLevels(const std::vector<int>& levels, int count) {
    const int n = int(levels.size()) * count;
    return PaintImage(n, 1, [&](int x, int) {
        const int v = levels[size_t(x / count)];
        return Rgb{v, v, v};
    });
}

std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int v = from; v <= to; ++v)
        r.push_back(v);
    return r;
}

TEST(Cutoffs, FirstAndLastRunsOfFourFullBins) {
    struct Case {
        const char* name;
        int fullFrom, fullTo; // bins holding 49 pixels, the rest 48
        int lastLo;
        int lo, hi;
    } cases[] = {
        {"10..200", 10, 200, 255, 10, 200},
        {"nothing above 48", 1, 0, 255, 0, 255},
        {"run ending at 254 counts as 255", 100, 254, 255, 100, 255},
        {"run to 255", 0, 255, 255, 0, 255},
        {"three bins are not enough", 20, 22, 255, 0, 255},
        {"saturation scan stops at 250", 251, 255, 250, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t bins[256];
        for (int i = 0; i < 256; ++i)
            bins[i] = i >= c.fullFrom && i <= c.fullTo ? 49 : 48;
        const TCutoffs cut = HistogramCutoffs(bins, c.lastLo);
        EXPECT_EQ(cut.Lo, c.lo);
        EXPECT_EQ(cut.Hi, c.hi);
    }
}

TEST(AutoCorrections, AutoContrastStretchesTheOccupiedGreyRange) {
    auto image = GreyLevels(Range(10, 200), 49);
    TEditingState st;
    THistogramSet hist;
    AutoContrast(*image, st, hist);
    EXPECT_EQ(st.V1, 10);
    EXPECT_EQ(st.V2, 200);
    for (int v = 10; v <= 200; ++v) {
        // Reference stretch: (v − 10) × 255 / 190, halves to even.
        const int expected = v == 10    ? 0
                             : v == 200 ? 255
                                        : int(std::nearbyint((v - 10) * 255.0 / 190));
        const Rgb p = PixelAt(*image, (v - 10) * 49, 0);
        ASSERT_EQ(p, (Rgb{expected, expected, expected})) << "level " << v;
    }
}

TEST(AutoCorrections, NormalizeMapsMeanAndSpreadToTheTargets) {
    // Red is 50 on half the pixels and 150 on the other: mean 100, sd 50.
    auto image = PaintImage(4, 2, [](int x, int) { return Rgb{x < 2 ? 50 : 150, 77, 99}; });
    TEditingState st;
    THistogramSet hist;
    DoCalcHistogram(*image, hist, false, false, true);
    st.V1 = 128;
    st.V2 = 64;
    DoNormalize(*image, st, hist, 0);
    EXPECT_EQ(PixelAt(*image, 0, 0), (Rgb{64, 77, 99}));
    EXPECT_EQ(PixelAt(*image, 3, 1), (Rgb{192, 77, 99}));
}

TEST(AutoCorrections, EqualizeOfAFlatChannelUsesSdOne) {
    auto image = PaintImage(3, 3, [](int, int) { return Rgb{100, 50, 200}; });
    TEditingState st;
    THistogramSet hist;
    Equalize(*image, st, hist);
    EXPECT_EQ(PixelAt(*image, 1, 1), (Rgb{128, 128, 128}));
    // The last table built (blue, mean 200): above the mean 255, the mean
    // 128, one below 1, two or more below 0.
    EXPECT_EQ(st.LUT_B[201], 255);
    EXPECT_EQ(st.LUT_B[200], 128);
    EXPECT_EQ(st.LUT_B[199], 1);
    EXPECT_EQ(st.LUT_B[198], 0);
    EXPECT_EQ(st.LUT_B[0], 0);
}

TEST(AutoCorrections, OptimizeWidensUntilTheSpreadLeavesTheRange) {
    // Red mean 100, sd 50: the search stops at f = 33, d = 16, so the
    // targets are 116 and 83: 50 → trunc(116 − 83) = 33, 150 → 199.
    auto image = PaintImage(2, 1, [](int x, int) { return Rgb{x ? 150 : 50, 128, 128}; });
    TEditingState st;
    THistogramSet hist;
    Optimize(*image, st, hist);
    EXPECT_EQ(PixelAt(*image, 0, 0).r, 33);
    EXPECT_EQ(PixelAt(*image, 1, 0).r, 199);
}

TEST(AutoCorrections, MapRgbWithUnmovedSlidersChangesNothing) {
    auto image = PaintImage(5, 5, [](int x, int y) { return Rgb{x * 40, y * 30, 90}; });
    const std::unique_ptr<TDibGraphic> before = PaintImage(5, 5, [](int x, int y) {
        return Rgb{x * 40, y * 30, 90};
    });
    TEditingState st;
    THistogramSet hist;
    MapBatch(*image, st, hist, mcRGB, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(PixelAt(*image, x, y), PixelAt(*before, x, y));
}

TEST(AutoCorrections, LimitIntensitiesAppliesTheLowRemapTwice) {
    // Shadows 64, median 128, highlights 255: the low remap maps v to
    // 2 (v − 64) below 128, and runs again with the high remap.
    const std::vector<int> levels = {96, 120, 200};
    auto image = GreyLevels(levels, 1);
    TEditingState st;
    THistogramSet hist;
    st.V1 = 64;
    st.V2 = 128;
    st.V3 = 255;
    LimitIntensities(*image, st, hist, -1);
    EXPECT_EQ(PixelAt(*image, 0, 0).r, 0);  // 96 → 64 → 0
    EXPECT_EQ(PixelAt(*image, 1, 0).g, 96); // 120 → 112 → 96
    EXPECT_EQ(PixelAt(*image, 2, 0).b, 200);
}

TEST(AutoCorrections, CenterLinesUpThePeaks) {
    auto image = PaintImage(8, 8, [](int, int) { return Rgb{100, 120, 110}; });
    TEditingState st;
    THistogramSet hist;
    Center(*image, st, hist);
    EXPECT_EQ(PixelAt(*image, 3, 3), (Rgb{120, 120, 120}));

    // Red has a falling top at 250; its shift is cut to 255 − 250.
    auto image2 = PaintImage(23, 10, [](int x, int y) {
        const int i = y * 23 + x;
        return Rgb{i < 200 ? 100 : i < 220 ? 249 : 250, 120, 120};
    });
    Center(*image2, st, hist);
    EXPECT_EQ(PixelAt(*image2, 0, 0).r, 105);
    EXPECT_EQ(PixelAt(*image2, 0, 0).g, 120);
}

TEST(AutoCorrections, AutoGammaNeverDarkens) {
    // Nine midtone pixels at 16 and one at 240: mean − sd is below 1, so the
    // target is the mean itself and the first gamma that reaches it lies
    // below 100; it is raised to 100, the identity.
    std::vector<int> levels(9, 16);
    levels.push_back(240);
    auto image = GreyLevels(levels, 1);
    TEditingState st;
    THistogramSet hist;
    AutoGamma(*image, st, hist);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(PixelAt(*image, x, 0).g, levels[size_t(x)]);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(st.LUT_G[i], i);
}

TEST(AutoCorrections, AutoGammaBrightensDarkMidtones) {
    auto image = GreyLevels(Range(30, 90), 4);
    TEditingState st;
    THistogramSet hist;
    AutoGamma(*image, st, hist);
    EXPECT_GT(PixelAt(*image, 4 * 30, 0).g, 60); // level 60 brightened
}

TEST(AutoCorrections, AutoFlash) {
    // A dark picture: Optimize raises the midtone mean, so the picture is
    // gamma-conformed towards it.
    auto dark = GreyLevels(Range(20, 80), 3);
    TEditingState st;
    THistogramSet hist;
    DoCalcMidtones(*dark, hist);
    const long double before = hist.BrightMean();
    EXPECT_TRUE(AutoFlash(*dark, st, hist, 0));
    DoCalcMidtones(*dark, hist);
    EXPECT_GT(hist.BrightMean(), before);

    // A bright picture whose optimised version pushes pixels out of the
    // midtones, lowering their mean: left as it was.
    auto bright = GreyLevels(Range(200, 240), 3);
    auto copy = GreyLevels(Range(200, 240), 3);
    EXPECT_FALSE(AutoFlash(*bright, st, hist, 0));
    for (int x = 0; x < bright->Width(); ++x)
        ASSERT_EQ(PixelAt(*bright, x, 0), PixelAt(*copy, x, 0));
}

TEST(AutoCorrections, WhiteMaxTakesTheLastPixelLoweringHueAndSaturation) {
    // Scan order is right to left: (x = 1) is seen first with a low hue and
    // a high saturation; (x = 0) has a higher hue and so never qualifies.
    const Rgb first{200, 150, 100};  // hue 300, saturation ~1714
    const Rgb second{100, 200, 100}; // hue 1200
    auto image = PaintImage(2, 1, [&](int x, int) { return x == 1 ? first : second; });
    const THls c = RgbToHls(first.r, first.g, first.b);
    int r, g, b;
    HlsToRgb(c.H, c.L, c.S, r, g, b);
    const TWhiteColor w = WhiteMax(*image);
    EXPECT_EQ(w.R, r);
    EXPECT_EQ(w.G, g);
    EXPECT_EQ(w.B, b);

    // Fully saturated pixels never qualify: the reference stays white.
    auto red = PaintImage(3, 3, [](int, int) { return Rgb{255, 0, 0}; });
    const TWhiteColor none = WhiteMax(*red);
    EXPECT_EQ(none.R, 255);
    EXPECT_EQ(none.G, 255);
    EXPECT_EQ(none.B, 255);
}

TEST(AutoCorrections, RgbInfoLines) {
    auto image = PaintImage(2, 1, [](int x, int) {
        return x ? Rgb{110, 60, 30} : Rgb{90, 40, 10};
    });
    THistogramSet hist;
    const std::vector<std::string> expected = {"------------------------------",
                                               ">CONFORM_RED=100,10",
                                               ">CONFORM_GRN=50,10",
                                               ">CONFORM_BLU=20,10",
                                               ">CONFORM_LIT=62,10",
                                               ">CONFORM_GAMMA_RGB=100,50,20",
                                               ">CONFORM_GAMMA=62",
                                               "------------------------------"};
    EXPECT_EQ(RgbInfoLines(*image, hist), expected);
}

} // namespace
} // namespace lumora
