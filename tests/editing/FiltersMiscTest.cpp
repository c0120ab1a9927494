/*
 * Checks the miscellaneous filters against hand-written references. RefDefog and RefTile restate
 * defog and mosaic pixel by pixel. Noise is replayed from a second TEditingState seeded like the
 * first. Artifact strength is measured as total absolute byte error, and the blends are compared
 * with a percent mix computed here. Pictures enter through FromBytes and are read back with
 * ToBytes.
 */
#include "editing/FiltersMisc.h"

#include "editing/EditingState.h"
#include "editing/Hls.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace lumora {
namespace {

using test::FromBytes;
using test::TBytes;
using test::ToBytes;

TBytes RefDefog(const TBytes& src, int v, int e) {
    TBytes out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            int R = src.At(x, y, 2), G = src.At(x, y, 1), B = src.At(x, y, 0);
            // w is the squared distance from white: 0 for white, and 195075 = 3 × 255² for black.
            int w = (255 - R) * (255 - R) + (255 - G) * (255 - G) + (255 - B) * (255 - B);
            THls hls = RgbToHls(R, G, B);
            // Darker pixels gain more saturation, e.g. black with e = 128 doubles S. The products
            // divide left to right, and the result is capped at 3599.
            int s = std::min(3599, hls.S * w / 195075 * e / 128 + hls.S);
            int r, g, b;
            HlsToRgb(hls.H, hls.L, s, r, g, b);
            // Only values above 255 are limited; the lower side is left as HlsToRgb returns it.
            r = std::min(r, 255);
            g = std::min(g, 255);
            b = std::min(b, 255);
            // The fog amount is the smallest channel scaled by w / 195075, cut to a byte and
            // scaled by v / 255, so v = 0 subtracts nothing.
            int f = ((std::min({r, g, b}) * w / 195075) & 255) * v / 255;
            out.Ref(x, y, 0) = uint8_t(b - f);
            out.Ref(x, y, 1) = uint8_t(g - f);
            out.Ref(x, y, 2) = uint8_t(r - f);
        }
    return out;
}

TEST(FiltersMiscTest, DefogMatchesReference) {
    TBytes src = test::RandomBytes(31, 7, 17);
    for (auto [v, e] :
         {std::pair{255, 64}, std::pair{1, 1}, std::pair{128, 255}, std::pair{0, 0}}) {
        auto image = FromBytes(src);
        DoDefog(*image, v, e);
        EXPECT_EQ(ToBytes(*image), RefDefog(src, v, e)) << v << "," << e;
    }
    // White has w = 0: untouched whatever the settings.
    TBytes white = test::UniformBytes(4, 4, 255, 255, 255);
    auto image = FromBytes(white);
    DoDefog(*image, 255, 255);
    EXPECT_EQ(ToBytes(*image), white);
}

// The mosaic as described, one tile at a time on a copy.
TBytes RefTile(const TBytes& src, int n) {
    TBytes out = src;
    // Bands start every n rows but only while top < height - 1. For height 7 and n = 2 the tops
    // are 0, 2 and 4, and row 6 is never written.
    for (int top = 0; top < src.height - 1; top += n) {
        // 3 × left < 3 × width - 7 allows tiles to start only up to width - 3. A 1-pixel-wide
        // picture gets no tiles, but its band rows are still copied from each top row.
        for (int left = 0; left * 3 < src.width * 3 - 7; left += n)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < n; ++k) {
                        // Rows below the picture clamp to the last row; columns past the right
                        // edge mirror back to left - k, floored at 0.
                        int yy = std::min(top + j, src.height - 1);
                        int xx = left + k < src.width ? left + k : std::max(0, left - k);
                        sum += src.At(xx, yy, c);
                    }
                // Only the band's top row receives the truncated average; columns no tile reached
                // keep their source bytes.
                for (int x = left; x < std::min(src.width, left + n); ++x)
                    out.Ref(x, top, c) = uint8_t(sum / (n * n));
            }
        // Every other row of the band copies the whole finished top row, including columns no tile
        // covered.
        for (int j = 1; j < n && top + j < src.height; ++j)
            for (int x = 0; x < src.width; ++x)
                for (int c = 0; c < 3; ++c)
                    out.Ref(x, top + j, c) = out.At(x, top, c);
    }
    return out;
}

TEST(FiltersMiscTest, MosaicMatchesReference) {
    for (auto [w, h] :
         {std::pair{20, 13}, std::pair{9, 9}, std::pair{3, 5}, std::pair{4, 40}, std::pair{1, 3}})
        for (int n : {2, 3, 7, 16}) {
            TBytes src = test::RandomBytes(w, h, uint32_t(w * 31 + n));
            auto image = FromBytes(src);
            Tile(*image, n);
            EXPECT_EQ(ToBytes(*image), RefTile(src, n)) << w << "x" << h << " n " << n;
        }
}

TEST(FiltersMiscTest, MosaicTwoLeavesLastRowWhenHeightMinusOneIsEven) {
    TBytes src = test::RandomBytes(10, 7, 3);
    auto image = FromBytes(src);
    Tile(*image, 2);
    TBytes out = ToBytes(*image);
    for (int x = 0; x < 10; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out.At(x, 6, c), src.At(x, 6, c));
    // Checks that the earlier bands did change, so the untouched last row is not a no-op.
    EXPECT_NE(out, src);
}

TEST(FiltersMiscTest, RandomNoiseFollowsTheGenerator) {
    TBytes src = test::RandomBytes(12, 5, 8);
    TEditingState state;
    auto image = FromBytes(src);
    // With every amount at zero, the picture must come out unchanged.
    RandomNoise(*image, 0, 0, 0, state);
    EXPECT_EQ(ToBytes(*image), src);

    // Replay the same generator by hand.
    state.SeedRandom(42);
    TEditingState replay;
    replay.SeedRandom(42);
    image = FromBytes(src);
    RandomNoise(*image, 200, 50, 120, state);
    TBytes expect = src;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x)
            if (200 > replay.Random() * 255) {
                expect.Ref(x, y, 2) = uint8_t(int(replay.Random() * 200));
                expect.Ref(x, y, 1) = uint8_t(int(replay.Random() * 50));
                expect.Ref(x, y, 0) = uint8_t(int(replay.Random() * 120));
            }
    EXPECT_EQ(ToBytes(*image), expect);
    // Confirms this seed hits at least one pixel, so the comparison tests something.
    EXPECT_NE(expect, src);
}

TEST(FiltersMiscTest, ArtifactsGrowWithTheFactor) {
    TBytes src = test::PhotoLikeBytes(48, 40, 2);
    // Returns the total absolute byte difference for factor n, and checks that format and
    // resolution survive.
    auto errorOf = [&](int n) {
        auto image = FromBytes(src);
        image->SetXDpi(300);
        image->SetYDpi(150);
        AddArtifact(*image, n);
        EXPECT_EQ(image->ImageFormat(), ifRGB24);
        EXPECT_EQ(image->XDpi(), 300);
        EXPECT_EQ(image->YDpi(), 150);
        TBytes out = ToBytes(*image);
        long total = 0;
        for (size_t i = 0; i < out.b.size(); ++i)
            total += std::abs(int(out.b[i]) - int(src.b[i]));
        return total;
    };
    // The test expects factors above 255 to act like 255 and factors below 1 to act like 1.
    long fine = errorOf(1), coarse = errorOf(255), clamped = errorOf(1000);
    EXPECT_LT(fine, coarse);
    EXPECT_EQ(clamped, coarse);
    EXPECT_EQ(errorOf(-3), fine);
}

TEST(FiltersMiscTest, AverageAndInterlaceBlends) {
    TBytes a = test::RandomBytes(7, 6, 1), b = test::RandomBytes(7, 6, 2);
    auto buffer = FromBytes(b);
    for (int percent : {1, 50, 99, 0, 100, 150}) {
        // Field 1 blends rows 0, 2, 4 (y % 2 == 0) and field 0 blends rows 1, 3, 5.
        TBytes full = a, odd = a, even = a;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Both terms truncate separately. Percentages above 100 give a negative weight
                    // to a, e.g. 150 with a = 100, b = 0 gives -50, clamped to 0.
                    int v = std::clamp(a.At(x, y, c) * (100 - percent) / 100 +
                                           b.At(x, y, c) * percent / 100,
                                       0, 255);
                    full.Ref(x, y, c) = uint8_t(v);
                    (y % 2 == 0 ? odd : even).Ref(x, y, c) = uint8_t(v);
                }
        auto image = FromBytes(a);
        EXPECT_TRUE(DoAverageBitmap(*image, buffer.get(), percent));
        EXPECT_EQ(ToBytes(*image), full) << percent;
        image = FromBytes(a);
        EXPECT_TRUE(DoAverageField(*image, buffer.get(), percent, 1));
        EXPECT_EQ(ToBytes(*image), odd) << percent;
        image = FromBytes(a);
        EXPECT_TRUE(DoAverageField(*image, buffer.get(), percent, 0));
        EXPECT_EQ(ToBytes(*image), even) << percent;
    }
}

TEST(FiltersMiscTest, BlendsRefuseAMismatchedBuffer) {
    TBytes a = test::RandomBytes(7, 6, 1);
    // Same pixel count with the width and height swapped, so only a real dimension check rejects
    // it.
    auto wrongSize = FromBytes(test::RandomBytes(6, 7, 2));
    TDibGraphic grey;
    grey.NewImage(7, 6, ifGray8);
    // A null buffer, a wrong size and an 8-bit grey buffer must each fail and leave the image
    // untouched.
    for (const TDibGraphic* buffer : {static_cast<const TDibGraphic*>(nullptr),
                                      static_cast<const TDibGraphic*>(wrongSize.get()),
                                      static_cast<const TDibGraphic*>(&grey)}) {
        auto image = FromBytes(a);
        EXPECT_FALSE(DoAverageBitmap(*image, buffer, 50));
        EXPECT_FALSE(DoAverageField(*image, buffer, 50, 1));
        EXPECT_EQ(ToBytes(*image), a);
    }
    EXPECT_STREQ(AverageBufferMismatchText,
                 "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.");
}

TEST(FiltersMiscTest, EnrichAndDeLaceKeepSizeAndUniformImages) {
    TBytes uniform = test::UniformBytes(17, 11, 90, 180, 20);
    // A uniform picture has nothing to enrich or de-interlace, so both must return it byte for
    // byte.
    for (bool enrich : {true, false}) {
        auto image = FromBytes(uniform);
        EXPECT_TRUE(enrich ? Enrich(*image) : DeLace(*image));
        EXPECT_EQ(ToBytes(*image), uniform);
    }
    TBytes photo = test::PhotoLikeBytes(30, 20, 3);
    auto image = FromBytes(photo);
    EXPECT_TRUE(DeLace(*image));
    EXPECT_EQ(image->Width(), 30);
    EXPECT_EQ(image->Height(), 20);
    EXPECT_EQ(image->ImageFormat(), ifRGB24);
    EXPECT_NE(ToBytes(*image), photo);

    TDibGraphic grey;
    grey.NewImage(8, 8, ifGray8);
    // Enrich reports failure for an 8-bit grey picture.
    EXPECT_FALSE(Enrich(grey));
}

} // namespace
} // namespace lumora
