/*
 * Checks the five-row filters against slow references built on ForFrame, which recomputes each
 * frame pixel's value P and its 5×5 channel mean M from the untouched source. RefClean, RefUnsharp
 * and RefMaskEdges decide per pixel by comparing the 0..3600 lightness of P and M, while
 * RefDescreen is a plain weighted 5×5 sum. Each test runs the filter on a FromBytes copy and
 * compares the ToBytes result byte for byte. Further tests pin down the untouched frame, the
 * checks on DoMaskEdges' second buffer and how AirBrush's bands select colours.
 */
#include "editing/FiltersFive.h"

#include "editing/Hls.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace lumora {
namespace {

using test::FromBytes;
using test::TBytes;
using test::ToBytes;

// Lightness on a 0..3600 scale, (max + min) / 510 × 3600 rounded: white gives (510 × 3600 + 255) /
// 510 = 3600 and black gives 0.
int RefLightness(int r, int g, int b) {
    int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    return ((mx + mn) * 3600 + 255) / 510;
}

// Calls fn(x, y, P, M) for every pixel of the five-row frame, computed the
// slow way from src; P and M are blue-green-red.
void ForFrame(const TBytes& src, const std::function<void(int, int, const int*, const int*)>& fn) {
    // The frame runs from row 2 to height - 4 and from column 2 to width - 3, so a pixel can
    // qualify only when there are at least six rows and five columns.
    for (int y = 2; y + 3 < src.height; ++y)
        for (int x = 2; x + 2 < src.width; ++x) {
            int p[3], m[3];
            for (int c = 0; c < 3; ++c) {
                p[c] = src.At(x, y, c);
                int s = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        s += src.At(x + dx, y + dy, c);
                // Integer mean of the 25 samples, truncated.
                m[c] = s / 25;
            }
            fn(x, y, p, m);
        }
}

int LightOf(const int* bgr) {
    // P and M are stored blue-green-red, so the order is swapped for RefLightness.
    return RefLightness(bgr[2], bgr[1], bgr[0]);
}

TBytes RefClean(const TBytes& src, int t, int e) {
    TBytes out = src;
    ForFrame(src, [&](int x, int y, const int* p, const int* m) {
        // The test is strict <, so t = 3601 exceeds any lightness difference and every frame pixel
        // is blended.
        if (std::abs(LightOf(p) - LightOf(m)) < t)
            for (int c = 0; c < 3; ++c)
                out.Ref(x, y, c) = uint8_t(p[c] + (m[c] - p[c]) * e / 255);
    });
    return out;
}

TBytes RefUnsharp(const TBytes& src, int t, int e) {
    TBytes out = src;
    ForFrame(src, [&](int x, int y, const int* p, const int* m) {
        int lp = LightOf(p), lm = LightOf(m), d = std::abs(lp - lm);
        // Pixels whose lightness is within t of the mean keep their bytes; with t = 0 any
        // difference of 1 or more is sharpened.
        if (d <= t) return;
        // Pushes lightness away from the mean by 2ed/255, clamped to 0..3600: lp = 1000, lm = 1200
        // and e = 255 give d = 200 and l = 1000 - 400 = 600.
        int l = lp <= lm ? std::max(0, lp - e * 2 * d / 255) : std::min(3600, lp + e * 2 * d / 255);
        // Hue and saturation come from the original pixel; only the lightness is replaced before
        // converting back, and channels above 255 are cut.
        THls hls = RgbToHls(p[2], p[1], p[0]);
        int r, g, b;
        HlsToRgb(hls.H, l, hls.S, r, g, b);
        out.Ref(x, y, 0) = uint8_t(std::min(255, b));
        out.Ref(x, y, 1) = uint8_t(std::min(255, g));
        out.Ref(x, y, 2) = uint8_t(std::min(255, r));
    });
    return out;
}

TBytes RefMaskEdges(const TBytes& src, const TBytes& blend, int t, int e) {
    TBytes out = src;
    ForFrame(src, [&](int x, int y, const int* p, const int* m) {
        if (std::abs(LightOf(p) - LightOf(m)) < t)
            for (int c = 0; c < 3; ++c)
                out.Ref(x, y, c) =
                    uint8_t(std::min(255, p[c] * (255 - e) / 255 + blend.At(x, y, c) * e / 255));
    });
    return out;
}

TEST(FiltersFiveTest, CleanUnsharpAndMaskEdgesMatchReference) {
    TBytes noise = test::RandomBytes(23, 11, 3);
    TBytes photo = test::PhotoLikeBytes(23, 11, 4);
    TBytes narrow = test::RandomBytes(6, 7, 6);
    TBytes blend = test::RandomBytes(23, 11, 5);
    for (const TBytes* src : {&noise, &photo, &narrow}) {
        for (auto [t, e] :
             {std::pair{240, 64}, std::pair{95, 240}, std::pair{1, 255}, std::pair{3601, 1}}) {
            auto image = FromBytes(*src);
            SharpGaussianBlur5x5(*image, t, e);
            EXPECT_EQ(ToBytes(*image), RefClean(*src, t, e)) << "clean " << t << "," << e;
        }
        for (auto [t, e] :
             {std::pair{95, 48}, std::pair{0, 255}, std::pair{254, 255}, std::pair{10, 1}}) {
            auto image = FromBytes(*src);
            UnSharpGaussianBlur5x5(*image, t, e);
            EXPECT_EQ(ToBytes(*image), RefUnsharp(*src, t, e)) << "unsharp " << t << "," << e;
        }
        for (auto [t, e] : {std::pair{64, 255}, std::pair{3601, 100}, std::pair{200, 0}}) {
            auto image = FromBytes(*src);
            // The blend buffer is cut to the source's dimensions so the size check passes; for the
            // narrow source this reinterprets the first bytes of the random buffer at the new
            // width.
            TBytes sized = blend;
            sized.width = src->width;
            sized.height = src->height;
            sized.b.resize(src->b.size());
            auto other = FromBytes(sized);
            DoMaskEdges(*image, t, e, other.get());
            EXPECT_EQ(ToBytes(*image), RefMaskEdges(*src, sized, t, e)) << "mask " << t << "," << e;
        }
    }
}

// With t = 3601 and e = 255, any accepted buffer would replace the whole frame, so an unchanged
// image shows that a null buffer, one with fewer rows and an 8-bit grey one are each ignored.
TEST(FiltersFiveTest, MaskEdgesNeedsAMatchingBuffer) {
    TBytes src = test::RandomBytes(9, 9, 1);
    auto image = FromBytes(src);
    DoMaskEdges(*image, 3601, 255, nullptr);
    auto smaller = FromBytes(test::RandomBytes(9, 8, 2));
    DoMaskEdges(*image, 3601, 255, smaller.get());
    TDibGraphic grey;
    grey.NewImage(9, 9, ifGray8);
    DoMaskEdges(*image, 3601, 255, &grey);
    EXPECT_EQ(ToBytes(*image), src);
}

TBytes RefDescreen(const TBytes& src, const int w[5][5], int divisor) {
    TBytes out = src;
    for (int y = 2; y + 3 < src.height; ++y)
        for (int x = 2; x + 2 < src.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int dy = 0; dy < 5; ++dy)
                    for (int dx = 0; dx < 5; ++dx)
                        s += w[dy][dx] * src.At(x + dx - 2, y + dy - 2, c);
                // Only an upper clamp is needed, since all weights are non-negative.
                out.Ref(x, y, c) = uint8_t(std::min(255, s / divisor));
            }
    return out;
}

TEST(FiltersFiveTest, DescreenKernels) {
    // Row sums 3 + 4 + 7 + 4 + 3 give divisor 21, and strong and high both sum to 31, so uniform
    // images stay unchanged.
    const int medium[5][5] = {
        {0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 2, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}};
    const int strong[5][5] = {
        {1, 1, 1, 1, 1}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 1, 2, 1, 1}, {1, 1, 1, 1, 1}};
    const int high[5][5] = {
        {1, 1, 2, 1, 1}, {1, 3, 0, 1, 1}, {2, 0, 3, 0, 2}, {1, 3, 0, 1, 1}, {1, 1, 2, 1, 1}};
    struct {
        int mode;
        const int (*w)[5];
        int divisor;
    } cases[] = {{0, medium, 21}, {1, strong, 31}, {2, high, 31}, {3, high, 31}, {77, high, 31}};
    // Rows shorter than one vector block, and longer.
    for (int width : {7, 21}) {
        TBytes src = test::RandomBytes(width, 10, 8);
        for (const auto& tc : cases) {
            auto image = FromBytes(src);
            DeScreen5x5(*image, tc.mode);
            EXPECT_EQ(ToBytes(*image), RefDescreen(src, tc.w, tc.divisor))
                << "mode " << tc.mode << " width " << width;
        }
    }
}

TEST(FiltersFiveTest, UniformAndSmallImagesAreUnchanged) {
    TBytes uniform = test::UniformBytes(12, 9, 30, 140, 220);
    // Each filter should leave a uniform image alone: clean blends towards a mean equal to the
    // pixel, unsharp with t = 0 skips a zero difference, and the descreen kernels sum to their
    // divisors.
    std::vector<std::function<void(TDibGraphic&)>> filters = {
        [](TDibGraphic& im) { SharpGaussianBlur5x5(im, 3601, 255); },
        [](TDibGraphic& im) { UnSharpGaussianBlur5x5(im, 0, 255); },
        [](TDibGraphic& im) { DeScreen5x5(im, 0); },
        [](TDibGraphic& im) { DeScreen5x5(im, 1); },
        [](TDibGraphic& im) { DeScreen5x5(im, 2); },
        [](TDibGraphic& im) {
            AirBrush(im, AirBrushBand(0, 3600), AirBrushBand(0, 3601), AirBrushBand(0, 3601));
        },
    };
    for (size_t i = 0; i < filters.size(); ++i) {
        auto image = FromBytes(uniform);
        filters[i](*image);
        EXPECT_EQ(ToBytes(*image), uniform) << i;
    }
    // Five rows, or four columns: no frame at all.
    for (auto [w, h] : {std::pair{12, 5}, std::pair{4, 12}}) {
        // 12 × 5 fails y + 3 < height already at y = 2, and 4 × 12 fails x + 2 < width at x = 2.
        TBytes src = test::RandomBytes(w, h, 6);
        for (const auto& f : filters) {
            auto image = FromBytes(src);
            f(*image);
            EXPECT_EQ(ToBytes(*image), src);
        }
    }
}

TEST(FiltersFiveTest, FrameKeepsTwoRowsAboveThreeBelowAndTwoColumnsEachSide) {
    TBytes src = test::RandomBytes(11, 11, 12);
    auto image = FromBytes(src);
    DeScreen5x5(*image, 1);
    TBytes out = ToBytes(*image);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            // On 11×11 the frame covers rows 2..7 and columns 2..8; only pixels outside it are
            // checked.
            bool inside = y >= 2 && y <= 7 && x >= 2 && x <= 8;
            if (!inside) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(out.At(x, y, c), src.At(x, y, c)) << x << "," << y;
            }
        }
}

TEST(FiltersFiveTest, AirBrushSmoothsOnlyColoursInsideTheBands) {
    // Left half a noisy red, right half a noisy blue; the band picks red.
    TBytes src(test::RandomBytes(16, 10, 21));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            // n comes from the original random blue byte before any of that pixel's channels are
            // rewritten.
            int n = src.At(x, y, 0) % 12;
            bool red = x < 8;
            src.Ref(x, y, 0) = uint8_t(red ? 30 + n : 200 + n);
            src.Ref(x, y, 1) = uint8_t(30 + n);
            src.Ref(x, y, 2) = uint8_t(red ? 200 + n : 30 + n);
        }
    // Red quantised: R 192/208, G,B 16/32: hue near 0, lightness ~1550, high saturation.
    int v1 = AirBrushBand(0, 200), v2 = AirBrushBand(1500, 600), v3 = AirBrushBand(2400, 1300);
    auto image = FromBytes(src);
    AirBrush(*image, v1, v2, v3);
    TBytes out = ToBytes(*image);

    // The smoothed copy, written out: interior pixels take their 5×5 mean.
    TBytes smooth = src;
    ForFrame(src, [&](int x, int y, const int* p, const int* m) {
        // The test expects in-band frame pixels to take M outright whenever their lightness is
        // within 255 of it.
        if (std::abs(LightOf(p) - LightOf(m)) < 255)
            for (int c = 0; c < 3; ++c)
                smooth.Ref(x, y, c) = uint8_t(m[c]);
    });
    int changed = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            // Band membership is judged on the channels masked with & 240, the quantisation
            // described above.
            THls q = RgbToHls(src.At(x, y, 2) & 240, src.At(x, y, 1) & 240, src.At(x, y, 0) & 240);
            bool inBand = q.H < 200 && 900 < q.L && q.L < 2100 && 1100 < q.S && q.S < 3700;
            const TBytes& expect = inBand ? smooth : src;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out.At(x, y, c), expect.At(x, y, c)) << x << "," << y;
            changed += inBand && x >= 2 && x < 8;
        }
    // Requires more than ten in-band pixels in the red half's interior columns, so the comparison
    // cannot pass with an empty band.
    EXPECT_GT(changed, 10);
}

} // namespace
} // namespace lumora
