/*
 * Checks the image operations applied to TDibGraphic: mirroring, quarter and free rotation,
 * scaling in each filter mode, colour reduction and expansion, gamma, drawing one picture into
 * another and BMP output. Helpers build random pictures from raw bytes, smooth photo-like pictures
 * and deep copies through Assign. They compare pictures by stored value: palette index for palette
 * formats, colour for 24-bit ones. Exact operations are checked pixel by pixel against coordinate
 * formulas, and lossy ones, such as reduction and rotation by odd angles, against mean or
 * per-channel error bounds. Bad arguments and oversize results are checked by the exception type
 * they throw.
 */
#include "image/ImageOps.h"
#include "image/BmpGraphic.h"
#include "image/ImageGuard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

using namespace lumora;

namespace {

// Every pixel format, so each operation runs over packed 1- and 4-bit rows as well as 8- and
// 24-bit ones.
const TImageFormat AllFormats[] = {ifBW, ifGray4, ifGray8, ifColor4, ifColor8, ifRGB24};

// Random pixels; widths not a multiple of 8 exercise the packed formats' tails.
std::unique_ptr<TDibGraphic> RandomImage(TImageFormat format, int w, int h, unsigned seed = 1) {
    // All bytes, row padding included, come from a fixed seed, so a failing case repeats
    // identically.
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, format);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image->ImageSize(); ++i)
        image->Bits()[i] = uint8_t(rng());
    return image;
}

// Pixel value as stored: the index of palette images, the colour of 24-bit ones.
uint32_t Value(const TDibGraphic& image, int x, int y) {
    return image.ImageFormat() == ifRGB24 ? image.GetPixel(x, y)
                                          : uint32_t(image.GetPixelIndex(x, y));
}

::testing::AssertionResult SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    // Palettes are not compared: two palette pictures with equal indices match even if their
    // colours differ.
    if (a.ImageFormat() != b.ImageFormat() || a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure()
               << "format or size differ: " << a.Width() << "x" << a.Height() << " vs " << b.Width()
               << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (Value(a, x, y) != Value(b, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return ::testing::AssertionSuccess();
}

// A full copy through Assign, so the original can be changed by the operation under test while the
// copy stays as it was.
std::unique_ptr<TDibGraphic> Copy(const TDibGraphic& image) {
    auto copy = std::make_unique<TDibGraphic>();
    copy->Assign(&image);
    return copy;
}

// A smooth colour picture with some detail, like a photograph.
std::unique_ptr<TDibGraphic> PhotoLike(int w, int h) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image->ScanLine(y) + 3 * x;
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
            p[1] = uint8_t(255 * y / h);
            p[2] = uint8_t(255 * x / w * 0.7 + 60 * std::sin((x + y) * 0.02) + 60);
        }
    return image;
}

// Mean absolute difference per 8-bit channel: each pixel adds three channel differences, hence the
// division by 3 × width × height; only a's size is read, so both pictures must have the same size.
double MeanAbsError(const TDibGraphic& a, const TDibGraphic& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int((p >> s) & 255) - int((q >> s) & 255));
        }
    return sum / (3.0 * a.Width() * a.Height());
}

} // namespace

TEST(ImageOps, MirrorTwiceIsIdentityAndReversesRows) {
    for (TImageFormat f : AllFormats) {
        SCOPED_TRACE(ImageFormatText(f));
        auto image = RandomImage(f, 13, 5);
        auto original = Copy(*image);
        MirrorImage(*image, true, false);
        // Horizontal mirroring of a 13-pixel row maps x to 12 − x.
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(Value(*image, x, 1), Value(*original, 12 - x, 1));
        // A second mirror in the same direction gives back the original.
        MirrorImage(*image, true, false);
        EXPECT_TRUE(SamePixels(*image, *original));
        MirrorImage(*image, false, true);
        // Vertical mirroring of 5 rows maps row 0 to row 4.
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(Value(*image, x, 0), Value(*original, x, 4));
        MirrorImage(*image, false, true);
        EXPECT_TRUE(SamePixels(*image, *original));
    }
}

TEST(ImageOps, QuarterTurnsAreExactForEveryFormat) {
    // The larger size crosses the turn's tile edges in both directions.
    const std::pair<int, int> sizes[] = {{11, 6}, {70, 131}};
    for (auto [w, h] : sizes)
        for (TImageFormat f : AllFormats) {
            SCOPED_TRACE(ImageFormatText(f) + " " + std::to_string(w) + "x" + std::to_string(h));
            auto image = RandomImage(f, w, h);
            // Distinct horizontal and vertical resolutions show whether a turn swaps them.
            image->SetPelsPerMeter(1000, 2000);
            // Counter-clockwise: the top-right pixel becomes the top-left one.
            auto turned = RotateImage(*image, 9000, 0);
            ASSERT_EQ(turned->Width(), h);
            ASSERT_EQ(turned->Height(), w);
            EXPECT_EQ(turned->ImageFormat(), f);
            // After a quarter turn the x resolution is the former y one, 2000.
            EXPECT_EQ(turned->InfoHeader().biXPelsPerMeter, 2000);
            // For the counter-clockwise quarter turn, target (x, y) reads source (w − 1 − y, x);
            // with w = 11, target (0, 0) is source (10, 0), the top-right pixel.
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < h; ++x)
                    ASSERT_EQ(Value(*turned, x, y), Value(*image, w - 1 - y, x));
            auto threeQuarters = RotateImage(*image, 27000, 0);
            auto halfTurn = RotateImage(*image, 18000, 0);
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < h; ++x)
                    ASSERT_EQ(Value(*threeQuarters, x, y), Value(*image, y, h - 1 - x));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(Value(*halfTurn, x, y), Value(*image, w - 1 - x, h - 1 - y));
            // Four turns give the picture back; −9000 is 27000, three turns.
            auto back = RotateImage(*RotateImage(*RotateImage(*turned, 9000, 0), 9000, 0), 9000, 0);
            EXPECT_TRUE(SamePixels(*back, *image));
            EXPECT_TRUE(SamePixels(*RotateImage(*image, -9000, 0),
                                   *RotateImage(*RotateImage(*turned, 9000, 0), 9000, 0)));
            // Half a turn is the mirror in both directions.
            auto mirrored = Copy(*image);
            MirrorImage(*mirrored, true, true);
            EXPECT_TRUE(SamePixels(*RotateImage(*image, 18000, 0), *mirrored));
            // 36000 is a full turn and must return the picture unchanged.
            EXPECT_TRUE(SamePixels(*RotateImage(*image, 36000, 0), *image));
        }
}

TEST(ImageOps, FreeRotationBoundsAndGeometry) {
    int w = 0, h = 0;
    // Angles are in hundredths of a degree. The bounding box is w·|cos| + h·|sin| by w·|sin| +
    // h·|cos|, rounded: at 45° both are 150 × 0.7071 = 106.07.
    RotatedSize(100, 50, 4500, w, h);
    EXPECT_EQ(w, 106); // 150 / √2 = 106.07
    EXPECT_EQ(h, 106);
    // At −30°: 100 × 0.866 + 50 × 0.5 = 111.6, rounded to 112, and 100 × 0.5 + 50 × 0.866 = 93.3;
    // the sign does not change the size.
    RotatedSize(100, 50, -3000, w, h);
    EXPECT_EQ(w, 112); // 86.6 + 25
    EXPECT_EQ(h, 93);  // 50 + 43.3

    // 89.99° lands where the exact quarter turn does, except at the edges.
    auto photo = PhotoLike(60, 40);
    auto exact = RotateImage(*photo, 9000, 0);
    auto almost = RotateImage(*photo, 8999, 0);
    // At 89.99° the box is 40.01 by 60, so the size matches the exact turn.
    ASSERT_EQ(almost->Width(), 40);
    ASSERT_EQ(almost->Height(), 60);
    // A two-pixel border is skipped, and each channel may differ from the exact turn by up to 3
    // levels.
    for (int y = 2; y < 58; ++y)
        for (int x = 2; x < 38; ++x) {
            uint32_t a = exact->GetPixel(x, y), b = almost->GetPixel(x, y);
            for (int s = 0; s < 24; s += 8)
                ASSERT_NEAR(int((a >> s) & 255), int((b >> s) & 255), 3) << x << "," << y;
        }

    // 45° of a uniform grey: the centre keeps the grey, corners get the background.
    TDibGraphic gray;
    gray.NewImage(40, 20, ifGray8);
    std::memset(gray.Bits(), 90, gray.ImageSize());
    // Background white; on the grey target it becomes index 255.
    auto r = RotateImage(gray, 4500, MakeColor(255, 255, 255));
    EXPECT_EQ(r->ImageFormat(), ifGray8);
    EXPECT_EQ(r->Width(), 42); // 60 / √2 = 42.4
    // The centre (21, 21) is covered by the source; the corners (0, 0) and (41, 41) lie outside
    // the turned rectangle.
    EXPECT_EQ(r->GetPixelIndex(21, 21), 90);
    EXPECT_EQ(r->GetPixelIndex(0, 0), 255);
    EXPECT_EQ(r->GetPixelIndex(41, 41), 255);

    // Colour palettes go through 24 bits; 1-bit stays 1-bit with the nearer background.
    EXPECT_EQ(RotateImage(*RandomImage(ifColor4, 9, 9), 1000, 0)->ImageFormat(), ifRGB24);
    TDibGraphic bw;
    bw.NewImage(16, 16, ifBW);
    std::memset(bw.Bits(), 0, bw.ImageSize());
    // All-black 1-bit source with background (250, 250, 250): the background is nearer white,
    // index 1, while the centre keeps the source's black, index 0.
    auto rb = RotateImage(bw, 3000, MakeColor(250, 250, 250));
    EXPECT_EQ(rb->ImageFormat(), ifBW);
    EXPECT_EQ(rb->GetPixelIndex(0, 0), 1);
    EXPECT_EQ(rb->GetPixelIndex(rb->Width() / 2, rb->Height() / 2), 0);
}

TEST(ImageOps, RotatingAPictureItUsesUpGivesTheSamePixels) {
    // Large enough that whole pages of source rows are given back while the
    // target is filled; random pixels, so a row read after it was given back
    // (it reads as zeros) shows. Angles in every quadrant, both sweep directions.
    const int angles[] = {3300, -3300, 4500, 8999, 9001, 15000, 21250, 30000, 35999, 9000};
    for (TImageFormat f : {ifRGB24, ifGray8, ifColor8, ifBW}) {
        for (int angle : angles) {
            SCOPED_TRACE(ImageFormatText(f) + " at " + std::to_string(angle));
            // The angle doubles as the seed, so each angle gets different pixels.
            auto source = RandomImage(f, 701, 433, unsigned(angle));
            auto expected = RotateImage(*source, angle, MakeColor(10, 200, 30));
            // The overload taking ownership may consume the source while it works; its result must
            // equal that of the const-reference overload.
            auto used = RotateImage(std::move(source), angle, MakeColor(10, 200, 30));
            EXPECT_TRUE(SamePixels(*used, *expected));
        }
    }
    // An empty pointer is refused.
    EXPECT_THROW(RotateImage(std::unique_ptr<TDibGraphic>(), 3300, 0), EZudeveraError);
}

TEST(ImageOps, SmoothScalingAveragesAreas) {
    // A constant stays constant, shrinking and enlarging, at odd ratios.
    TDibGraphic flat;
    flat.NewImage(37, 23, ifRGB24);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            flat.SetPixel(x, y, MakeColor(200, 17, 99));
    // 1 × 1 averages the whole picture, which is still the same colour.
    for (auto [w, h] : {std::pair{10, 7}, std::pair{36, 22}, std::pair{80, 51}, std::pair{1, 1}}) {
        auto s = ScaleImage(flat, w, h, sfSmooth);
        ASSERT_EQ(s->ImageFormat(), ifRGB24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(s->GetPixel(x, y), MakeColor(200, 17, 99)) << w << "x" << h;
    }
    // Integer factors give the block means, rounded.
    for (int factor : {2, 4}) {
        // Factors 2 and 4 make each target pixel the mean of a 2×2 or 4×4 block.
        auto image = RandomImage(ifRGB24, 8 * factor, 4 * factor, 7);
        auto s = ScaleImage(*image, 8, 4, sfSmooth);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int j = 0; j < factor; ++j)
                        for (int i = 0; i < factor; ++i)
                            sum += image->ScanLine(y * factor + j)[3 * (x * factor + i) + c];
                    const int n = factor * factor;
                    // Rounding is half up: with n = 4 it is (sum + 2) / 4, so a block sum of 10
                    // gives 3.
                    ASSERT_EQ(s->ScanLine(y)[3 * x + c], (sum + n / 2) / n) << factor;
                }
    }
    // Grey palettes come out as plain 8-bit grey, colour palettes as 24-bit.
    auto gray4 = RandomImage(ifGray4, 10, 10);
    auto g = ScaleImage(*gray4, 5, 5, sfSmooth);
    EXPECT_EQ(g->ImageFormat(), ifGray8);
    // 4-bit grey indices are widened by × 17, so 15 becomes 255, before the 2×2 mean is taken.
    const int expected = (gray4->GetPixelIndex(0, 0) + gray4->GetPixelIndex(1, 0) +
                          gray4->GetPixelIndex(0, 1) + gray4->GetPixelIndex(1, 1)) *
                         17;
    EXPECT_EQ(g->GetPixelIndex(0, 0), (expected + 2) / 4);
    EXPECT_EQ(ScaleImage(*RandomImage(ifColor8, 10, 10), 5, 5, sfSmooth)->ImageFormat(), ifRGB24);
    // A palette picture (expanded row by row) and its 24-bit copy (read in
    // place, several rows at once) give the same pixels at uneven ratios.
    auto colour8 = RandomImage(ifColor8, 37, 23, 5);
    // The same colours, expanded to 24 bits once up front, serve as the reference.
    auto direct = IncreaseColors(*colour8, 24);
    for (auto [w, h] : {std::pair{20, 13}, std::pair{13, 9}, std::pair{30, 19}, std::pair{50, 31}})
        EXPECT_TRUE(
            SamePixels(*ScaleImage(*colour8, w, h, sfSmooth), *ScaleImage(*direct, w, h, sfSmooth)))
            << w << "x" << h;
}

TEST(ImageOps, NearestPicksSourcePixelsAndKeepsTheFormat) {
    for (TImageFormat f : AllFormats) {
        SCOPED_TRACE(ImageFormatText(f));
        auto image = RandomImage(f, 9, 7);
        auto big = ScaleImage(*image, 27, 14, sfFast);
        ASSERT_EQ(big->ImageFormat(), f);
        // 9 → 27 is × 3 and 7 → 14 is × 2, so target (x, y) reads source (x / 3, y / 2).
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 27; ++x)
                ASSERT_EQ(Value(*big, x, y), Value(*image, x / 3, y / 2));
        // A source rectangle at its own size is a crop.
        TImageRect rect{2, 1, 7, 6};
        auto crop = ScaleImage(*image, 5, 5, sfFast, &rect);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(Value(*crop, x, y), Value(*image, x + 2, y + 1));
    }
}

TEST(ImageOps, OneBitModes) {
    // Checkerboard: scaled to grey it is mid grey.
    TDibGraphic board;
    board.NewImage(64, 32, ifBW);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            board.SetPixelIndex(x, y, (x + y) & 1);
    // Each target pixel covers a 4×4 block, half of it white, so it lands within one level of mid
    // grey.
    auto g = ScaleImage(board, 16, 8, sfScaleToGray);
    ASSERT_EQ(g->ImageFormat(), ifGray8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_NEAR(g->GetPixelIndex(x, y), 128, 1);

    // A thin black line on white survives with preserve black, vanishes with preserve white.
    TDibGraphic line;
    line.NewImage(40, 40, ifBW);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            line.SetPixelIndex(x, y, x == 13 ? 0 : 1);
    auto black = ScaleImage(line, 10, 10, sfPreserveBlack);
    auto white = ScaleImage(line, 10, 10, sfPreserveWhite);
    ASSERT_EQ(black->ImageFormat(), ifBW);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Shrinking by 4 puts column 13 in target column 3 (13 / 4).
            EXPECT_EQ(black->GetPixelIndex(x, y), x == 3 ? 0 : 1);
            EXPECT_EQ(white->GetPixelIndex(x, y), 1);
        }
    // With an inverted palette (index 1 black) "black" still means the dark colour.
    TPalette inverted = DefaultPalette(ifBW);
    // Swapping the two entries makes index 1 black.
    std::swap(inverted.palPalEntry[0], inverted.palPalEntry[1]);
    TDibGraphic neg;
    neg.NewImage(40, 40, ifBW, &inverted);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            neg.SetPixelIndex(x, y, x == 13 ? 1 : 0);
    // Column 13 is drawn with index 1, the black one, so preserve black keeps it as index 1 in
    // column 3.
    EXPECT_EQ(ScaleImage(neg, 10, 10, sfPreserveBlack)->GetPixelIndex(3, 5), 1);
}

TEST(ImageOps, ArgumentsAndSizeGuard) {
    auto image = RandomImage(ifRGB24, 10, 10);
    TDibGraphic empty;
    // outside ends at x = 11 in a 10-pixel picture; flat has equal left and right, so no width.
    TImageRect outside{5, 5, 11, 8}, flat{3, 3, 3, 8};
    EXPECT_THROW(ScaleImage(*image, 0, 5, sfSmooth), EZudeveraError);
    EXPECT_THROW(ScaleImage(*image, 5, -1, sfFast), EZudeveraError);
    EXPECT_THROW(ScaleImage(*image, 5, 5, sfFast, &outside), EZudeveraError);
    EXPECT_THROW(ScaleImage(*image, 5, 5, sfSmooth, &flat), EZudeveraError);
    EXPECT_THROW(ScaleImage(empty, 5, 5, sfSmooth), EZudeveraError);
    // Colour counts must lie from 2 to 256.
    EXPECT_THROW(ReduceColors(*image, 1, 0), EZudeveraError);
    EXPECT_THROW(ReduceColors(*image, 257, 0), EZudeveraError);
    // A gamma of 0 is refused.
    EXPECT_THROW(ApplyGamma(*image, 0), EZudeveraError);
    // Raising a 24-bit picture to 8 bits is refused.
    EXPECT_THROW(IncreaseColors(*image, 8), EZudeveraError);
    TPalette none{};
    // A palette with no entries leaves nothing to map to.
    EXPECT_THROW(ReduceColorsToPalette(*image, none, 0), EZudeveraError);
    // Results above the size guard are refused before anything is allocated.
    EXPECT_THROW(ScaleImage(*image, 70000, 1, sfFast), EImageTooLarge);
    EXPECT_THROW(ScaleImage(*image, 30000, 30000, sfSmooth), EImageTooLarge);
    TDibGraphic wide;
    wide.NewImage(65535, 1, ifGray8);
    // A 45° turn of 65535 × 1 needs a box of about 46341 × 46341, some 2.1 gigapixels.
    EXPECT_THROW(RotateImage(wide, 4500, 0), EImageTooLarge);
}

TEST(ImageOps, ReductionKeepsFewColoursExactly) {
    // (1, 2, 3) and (1, 2, 4) differ by one level, so any merging of near colours would show.
    const uint32_t colours[] = {MakeColor(1, 2, 3), MakeColor(1, 2, 4), MakeColor(250, 0, 0),
                                MakeColor(0, 250, 0), MakeColor(9, 9, 9)};
    TDibGraphic image;
    image.NewImage(23, 9, ifRGB24);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x)
            image.SetPixel(x, y, colours[(x * 7 + y * 3) % 5]);
    // Five colours fit every palette size tried, so each of these reductions must keep every pixel
    // exactly.
    for (int flags : {rfOptimalPalette | rfDiffusionDither, int(rfMedianCutPalette),
                      rfOptimalPalette | rfOrderedDither}) {
        for (int n : {5, 16, 256}) {
            auto r = ReduceColors(image, n, flags);
            // Up to 16 colours the result is 4-bit, above that 8-bit.
            EXPECT_EQ(r->ImageFormat(), n <= 16 ? ifColor4 : ifColor8);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 23; ++x)
                    ASSERT_EQ(r->GetPixel(x, y), image.GetPixel(x, y)) << flags << " " << n;
        }
    }
    // A grey picture reduced to 256 greys is unchanged.
    auto gray = RandomImage(ifGray8, 17, 5);
    auto g = ReduceColors(*gray, 256, rfGrayPalette);
    EXPECT_EQ(g->ImageFormat(), ifGray8);
    EXPECT_TRUE(SamePixels(*g, *gray));
}

TEST(ImageOps, ReductionQualityAndDithering) {
    auto photo = PhotoLike(160, 120);
    auto optimal = ReduceColors(*photo, 256, rfOptimalPalette | rfDiffusionDither);
    auto fixed = ReduceColors(*photo, 256, rfFixedPalette | rfDiffusionDither);
    auto plain = ReduceColors(*photo, 256, rfOptimalPalette | rfNoDither);
    auto poster = ReduceColors(*photo, 256, rfMedianCutPalette);
    EXPECT_EQ(optimal->ImageFormat(), ifColor8);
    // This picture spreads over the whole colour cube: about 4.6 and 3.4 levels
    // of mean error, against 16.6 for the fixed palette; the poster's median
    // cut alone 3.4 (the 256 most frequent colours would give 7.9).
    EXPECT_LT(MeanAbsError(*optimal, *photo), 5.5);
    EXPECT_LT(MeanAbsError(*plain, *photo), 4.0);
    EXPECT_LT(MeanAbsError(*poster, *photo), 4.0);
    EXPECT_LT(2 * MeanAbsError(*optimal, *photo), MeanAbsError(*fixed, *photo));
    // The palette holds exactly the requested 236 entries.
    EXPECT_EQ(ReduceColors(*photo, 236, 68)->Palette().palNumEntries, 236);

    // Dithering keeps the mean colour of each channel; without it 16 colours shift it.
    auto mean = [](const TDibGraphic& image, int shift) {
        double sum = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                sum += (image.GetPixel(x, y) >> shift) & 255;
        return sum / (image.Width() * image.Height());
    };
    // Over the whole picture, dithered 16-colour results keep each channel's mean within 1.5
    // levels.
    for (int flags : {rfFixedPalette | rfDiffusionDither, rfOptimalPalette | rfDiffusionDither}) {
        auto r = ReduceColors(*photo, 16, flags);
        EXPECT_EQ(r->ImageFormat(), ifColor4);
        for (int s : {0, 8, 16})
            EXPECT_NEAR(mean(*r, s), mean(*photo, s), 1.5) << flags;
    }

    // Black and white of a 30 % grey: threshold gives all black, both dithers about 30 % white.
    TDibGraphic gray;
    gray.NewImage(64, 64, ifGray8);
    // 77 is 30.2 % of 255.
    std::memset(gray.Bits(), 77, gray.ImageSize());
    auto whiteShare = [](const TDibGraphic& image) {
        int n = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                n += image.GetPixel(x, y) == 0xFFFFFF;
        return n / double(image.Width() * image.Height());
    };
    // Without dithering every pixel of 77 goes to the nearer of black and white, which is black.
    EXPECT_EQ(whiteShare(*ReduceColors(gray, 2, rfNoDither)), 0.0);
    for (int flags : {int(rfOrderedDither), int(rfDiffusionDither)}) {
        auto bw = ReduceColors(gray, 2, flags);
        EXPECT_EQ(bw->ImageFormat(), ifBW);
        // Both dithers must give a white share within 0.02 of 77 / 255 ≈ 0.302.
        EXPECT_NEAR(whiteShare(*bw), 77 / 255.0, 0.02) << flags;
    }
    // Grey shades: 16 evenly spaced greys.
    auto g16 = ReduceColors(*photo, 16, rfGrayPalette);
    EXPECT_EQ(g16->ImageFormat(), ifGray4);
    EXPECT_EQ(g16->Palette().palPalEntry[15].rgbRed, 255);
}

TEST(ImageOps, ReductionOntoAGivenPaletteAndBack) {
    TPalette palette{};
    palette.palNumEntries = 3;
    // Entries 1 and 2 differ by one level in one channel.
    palette.palPalEntry[0] = TRgbQuad{0, 0, 200, 0};
    palette.palPalEntry[1] = TRgbQuad{10, 10, 10, 0};
    palette.palPalEntry[2] = TRgbQuad{11, 10, 10, 0};
    TDibGraphic image;
    image.NewImage(3, 1, ifRGB24);
    image.SetPixel(0, 0, MakeColor(190, 5, 5));
    image.SetPixel(1, 0, MakeColor(10, 10, 10));
    image.SetPixel(2, 0, MakeColor(10, 10, 11));
    // Three entries fit a 4-bit picture, so the result is ifColor4.
    auto r = ReduceColorsToPalette(image, palette, 0);
    EXPECT_EQ(r->ImageFormat(), ifColor4);
    // Each pixel must take its own entry, including the two pixels whose entries differ by one
    // level.
    EXPECT_EQ(r->GetPixelIndex(0, 0), 0);
    EXPECT_EQ(r->GetPixelIndex(1, 0), 1);
    EXPECT_EQ(r->GetPixelIndex(2, 0), 2);

    auto c4 = RandomImage(ifColor4, 7, 3);
    // Expanding 4-bit colour to 24 bits keeps every colour.
    auto rgb = IncreaseColors(*c4, 24);
    ASSERT_EQ(rgb->ImageFormat(), ifRGB24);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(rgb->GetPixel(x, 2), c4->GetPixel(x, 2));
}

TEST(ImageOps, GammaOnChannelsAndPalettes) {
    TDibGraphic rgb;
    rgb.NewImage(2, 1, ifRGB24);
    rgb.SetPixel(0, 0, MakeColor(64, 0, 255));
    // Gamma is given in tenths: 10 leaves values unchanged.
    ApplyGamma(rgb, 10);
    EXPECT_EQ(rgb.GetPixel(0, 0), MakeColor(64, 0, 255));
    ApplyGamma(rgb, 20);
    // 20, γ = 2.0, maps 24-bit values as 255 × (v / 255)^(1/2): 64 gives 127.75, rounded to 128,
    // while 0 and 255 stay.
    EXPECT_EQ(rgb.GetPixel(0, 0), MakeColor(128, 0, 255));

    auto c8 = RandomImage(ifColor8, 5, 5);
    auto before = Copy(*c8);
    // On a palette picture only the palette changes; the indices stay.
    ApplyGamma(*c8, 5);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(c8->GetPixelIndex(x, 3), before->GetPixelIndex(x, 3));
    const TRgbQuad q = before->Palette().palPalEntry[100];
    // Here γ = 0.5, so palette entries are raised to the power 1 / 0.5 = 2.
    EXPECT_EQ(c8->Palette().palPalEntry[100].rgbRed,
              std::lround(255 * std::pow(q.rgbRed / 255.0, 2.0)));
}

TEST(ImageOps, DrawImageStretchesAndClips) {
    TDibGraphic source;
    source.NewImage(2, 2, ifRGB24);
    source.SetPixel(0, 0, MakeColor(255, 0, 0));
    source.SetPixel(1, 0, MakeColor(0, 255, 0));
    source.SetPixel(0, 1, MakeColor(0, 0, 255));
    source.SetPixel(1, 1, MakeColor(255, 255, 255));
    TDibGraphic target;
    target.NewImage(5, 5, ifRGB24);
    std::memset(target.Bits(), 0, target.ImageSize());
    // 4 × 4 at (2, 2): only its top-left 3 × 3 is inside.
    DrawImage(source, nullptr, target, TImageRect{2, 2, 6, 6});
    // (1, 1) lies outside the drawn area and keeps its zero.
    EXPECT_EQ(target.GetPixel(1, 1), 0u);
    EXPECT_EQ(target.GetPixel(2, 2), MakeColor(255, 0, 0));
    EXPECT_EQ(target.GetPixel(3, 3), MakeColor(255, 0, 0));
    EXPECT_EQ(target.GetPixel(4, 2), MakeColor(0, 255, 0));
    EXPECT_EQ(target.GetPixel(2, 4), MakeColor(0, 0, 255));
    EXPECT_EQ(target.GetPixel(4, 4), MakeColor(255, 255, 255));

    // Into a palette target: nearest entries; a source rectangle picks the part.
    TDibGraphic bw;
    bw.NewImage(3, 3, ifBW);
    std::memset(bw.Bits(), 0, bw.ImageSize());
    TImageRect part{1, 1, 2, 2};
    // part is the single white source pixel (1, 1), stretched over the whole 3×3 target.
    DrawImage(source, &part, bw, TImageRect{0, 0, 3, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bw.GetPixelIndex(x, y), 1);
    // A rectangle wholly outside draws nothing.
    EXPECT_NO_THROW(DrawImage(source, nullptr, bw, TImageRect{10, 10, 20, 20}));
}

TEST(ImageOps, WritesBmp) {
    test::TempDir dir;
    for (TImageFormat f : {ifBW, ifColor4, ifRGB24}) {
        auto image = RandomImage(f, 13, 4);
        // 1-, 4- and 24-bit pictures are written and read back; SamePixels compares indices, so
        // palettes are not checked.
        WriteImageBmp(*image, dir.File("out.bmp"));
        TBmpGraphic back;
        back.LoadFromFile(dir.File("out.bmp"));
        EXPECT_TRUE(SamePixels(back, *image));
    }
}
