/*
 * Checks AnalyzeImage, which reads a picture with its file details and returns a text report plus
 * numeric indices (JPEG quality, smoothness, detail, diversity, overall). It also checks the
 * helpers ComplexityIndex, FormatOptionalDecimals, CompareReports and VerdictLine. The indices are
 * matched against references built here: a JPEG round trip and two 3×3 convolutions, each scored
 * with SquaredDifferenceIndex. The tests also confirm that the analysed picture comes back
 * unchanged.
 */
#include "editing/ImageAnalysis.h"

#include "CorrectionTestImages.h"
#include "image/JpegImage.h"

#include <gtest/gtest.h>

#include <random>

namespace lumora {
namespace {

using test::PaintImage;
using test::PixelAt;
using test::Rgb;

// Gradients plus seeded noise; two calls with one seed give equal pictures, so a second call
// serves as an untouched copy.
std::unique_ptr<TDibGraphic> NoisyImage(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    return PaintImage(w, h, [&](int x, int y) {
        return Rgb{int((x * 7 + gen() % 40) % 256), int((y * 5 + gen() % 60) % 256),
                   int((x + y + gen() % 30) % 256)};
    });
}

// 10 × Σ (a − b)² over the pixel bytes / pixels.
long double SquaredDifferenceIndex(const TDibGraphic& a, const TDibGraphic& b) {
    // Both pictures must be 24-bit and of equal size, since rows are read as 3 × width bytes from
    // each. Example: a difference of 2 in one byte of a 10-pixel picture gives 10 × 4 / 10 = 4.
    long double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < 3 * a.Width(); ++x) {
            const int d = a.ScanLine(y)[x] - b.ScanLine(y)[x];
            sum += d * d;
        }
    // The cast to long double keeps width × height from overflowing int on large pictures.
    return 10 * sum / ((long double)a.Width() * a.Height());
}

// A 3×3 convolution reference: weight `outer` around a centre weight
// divisor − 8 × outer; rows 1 .. h − 3 and pixels 1 .. w − 2 change.
std::unique_ptr<TDibGraphic> Convolved(const TDibGraphic& source, int outer, int divisor) {
    auto out = std::make_unique<TDibGraphic>();
    out->Assign(&source);
    // With outer 1 and divisor 9 the centre weight is 1, a plain mean. With outer −1 and divisor 7
    // it is 15, so the weights still add up to the divisor.
    const int centre = divisor - 8 * outer;
    // Rows stop at h − 3, so the last two rows keep the source bytes. Bytes 3 .. 3w − 4 cover
    // pixels 1 .. w − 2, and dx steps by 3 to reach the same channel in the neighbouring pixels.
    for (int y = 1; y < source.Height() - 2; ++y)
        for (int x = 3; x < 3 * source.Width() - 3; ++x) {
            int s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -3; dx <= 3; dx += 3)
                    s += (dy == 0 && dx == 0 ? centre : outer) * source.ScanLine(y + dy)[x + dx];
            // Integer division cuts toward zero before the result is clamped to 0..255.
            s /= divisor;
            out->ScanLine(y)[x] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
        }
    return out;
}

TEST(ImageAnalysis, ReportOfAFlatGreyPicture) {
    auto image = PaintImage(16, 16, [](int, int) { return Rgb{128, 128, 128}; });
    TAnalysisInput input;
    input.FileName = "flat.bmp";
    input.Folder = "/pictures/";
    // The file size and the Modified flag only feed the filename and compression lines of the
    // report.
    input.FileSize = 1000;
    input.Modified = true;
    THistogramSet hist;
    const TAnalysisReport report = AnalyzeImage(*image, input, hist);
    // Grey pixels have hue 2400, bin 170; equal gamuts count one byte per
    // pixel (256 / 1000); a flat picture has no smoothness and no detail.
    const std::vector<std::string> expected = {
        "Filename: flat.bmp (modified)",
        "Location: /pictures/",
        "Red values:  Mean = 128.00  sd. = 0.00  gamut = 0",
        "Grn values:  Mean = 128.00  sd. = 0.00  gamut = 0",
        "Blu values:  Mean = 128.00  sd. = 0.00  gamut = 0",
        "Gry values:  Mean = 128.00  sd. = 0.00  gamut = 0",
        "",
        "Sat values:  Mean = 0.00  sd. = 0.00  gamut = 0",
        "Hue values:  Mean = 170.00  sd. = 0.00  gamut = 0",
        "Estimated Unique Colors: 0",
        "Filesize: 1000 bytes (.26 : 1 compression)",
        "Color Diversity Index = 0.00 (higher is better)",
        "JPEG Quality Index = 0.00 (higher is better)",
        "Smoothness Index = 0.00 (lower is softer)",
        "Detail Index = 0.00 (higher is sharper)",
        "Overall Rating =  (higher is better)",
    };
    // The whole report is compared line by line, so wording, spacing and order are all fixed by
    // this list.
    EXPECT_EQ(report.Lines, expected);
}

TEST(ImageAnalysis, IndicesOfATexturedPicture) {
    auto image = NoisyImage(40, 30, 3);
    auto original = NoisyImage(40, 30, 3);
    TAnalysisInput input;
    input.FileName = "noisy.png";
    input.FileSize = 3000;
    // RegionOfInterest changes the filename suffix, and Complexity adds a seventeenth line.
    input.RegionOfInterest = true;
    input.Complexity = true;
    THistogramSet hist;
    const TAnalysisReport report = AnalyzeImage(*image, input, hist);

    // The picture is left alone.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(PixelAt(*image, x, y), PixelAt(*original, x, y));

    // JPEG index: a factor-66 round trip without subsampling.
    TJpegImage jpeg;
    // The factor 66 here matches the one passed to ComplexityIndex below.
    jpeg.CompressByFactor(*original, false, true, 0, 66, true);
    // The encoded stream is rewound before decoding, so the decoder reads it from the start.
    jpeg.Data().SetPosition(0);
    TDibGraphic decoded;
    jpeg.Decode(jpeg.Data(), decoded);
    EXPECT_NEAR(double(report.JpegQuality), double(SquaredDifferenceIndex(*original, decoded)),
                1e-9);

    // Smoothness: the plain 3×3 mean; detail: mean removal 2 (all −1,
    // centre 15, divisor 7); both over the inner rows and columns.
    EXPECT_NEAR(double(report.Smoothness),
                double(SquaredDifferenceIndex(*original, *Convolved(*original, 1, 9))), 1e-9);
    EXPECT_NEAR(double(report.Detail),
                double(SquaredDifferenceIndex(*original, *Convolved(*original, -1, 7))), 1e-9);

    // Overall = Detail / (√Smoothness + Detail) × Diversity + JpegQuality.
    const long double overall =
        report.Detail / (std::sqrt(report.Smoothness) + report.Detail) * report.Diversity +
        report.JpegQuality;
    EXPECT_NEAR(double(report.Overall), double(overall), 1e-9);

    // Sixteen lines as in the flat report, with the overall rating at index 15 and the complexity
    // line last.
    ASSERT_EQ(report.Lines.size(), 17u);
    EXPECT_EQ(report.Lines[0], "Filename: noisy.png (region of interest)");
    EXPECT_EQ(report.Lines[15].rfind("Overall Rating = ", 0), 0u);
    EXPECT_EQ(report.Lines[16],
              "Complexity Rating = " + std::to_string(ComplexityIndex(*original, 66)) +
                  " (higher has more texture)");
}

TEST(ImageAnalysis, ComplexityGrowsWithTextureAndLeavesThePicture) {
    auto flat = PaintImage(32, 32, [](int, int) { return Rgb{90, 90, 90}; });
    auto noisy = NoisyImage(32, 32, 8);
    auto copy = NoisyImage(32, 32, 8);
    // Even a flat picture scores above zero, so the test compares the two scores rather than
    // checking for zero.
    const int64_t flatIndex = ComplexityIndex(*flat, 66);
    const int64_t noisyIndex = ComplexityIndex(*noisy, 66);
    EXPECT_GT(flatIndex, 0);
    EXPECT_GT(noisyIndex, flatIndex);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(PixelAt(*noisy, x, y), PixelAt(*copy, x, y));
}

// The cases show rounding to two decimals, dropping trailing zeros and the leading zero, and an
// empty text when the value rounds to zero. For example, 99.999 becomes 100.00 and is written
// "100"; 0.004 becomes 0.00 and is written "".
TEST(ImageAnalysis, OptionalDecimals) {
    const struct {
        long double value;
        const char* text;
    } cases[] = {{0, ""},
                 {0.256L, ".26"},
                 {2, "2"},
                 {2.5L, "2.5"},
                 {12.345L, "12.35"},
                 {0.125L, ".13"},
                 {123456.789L, "123456.79"},
                 {0.004L, ""},
                 {-3.1L, "-3.1"},
                 {99.999L, "100"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatOptionalDecimals(c.value), c.text) << double(c.value);
}

TEST(ImageAnalysis, ComparisonVerdict) {
    // Pixels is 100 in every report, so only the indices and file sizes decide the verdict.
    auto make = [](long double j, long double s, long double d, long double o, uint64_t z) {
        TAnalysisReport r;
        r.JpegQuality = j;
        r.Smoothness = s;
        r.Detail = d;
        r.Overall = o;
        r.FileSize = z;
        r.Pixels = 100;
        return r;
    };
    // 1 picks the first report and 2 the second. A higher JPEG index wins only with the larger
    // file, and a 10% smoother picture with no more detail or rating is vetoed, while a 2%
    // smoother one is not.
    const struct {
        const char* name;
        TAnalysisReport first, second;
        int verdict;
    } cases[] = {
        {"first: higher index, larger file", make(5, 10, 10, 10, 2000), make(4, 10, 10, 10, 1000),
         1},
        {"first vetoed: much smoother, no more detail or rating", make(5, 11, 9, 9, 2000),
         make(4, 10, 10, 10, 1000), 0},
        {"first not vetoed: only 2% smoother", make(5, 10.2L, 9, 9, 2000),
         make(4, 10, 10, 10, 1000), 1},
        {"second: higher index, larger file", make(4, 10, 10, 10, 1000), make(5, 10, 10, 10, 2000),
         2},
        {"second vetoed", make(4, 10, 12, 12, 1000), make(5, 11, 10, 10, 2000), 0},
        {"higher index but smaller file", make(5, 10, 10, 10, 1000), make(4, 10, 10, 10, 2000), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareReports(c.first, c.second), c.verdict) << c.name;

    // Reports over different pixel counts are never compared and give 0.
    TAnalysisReport other = make(1, 1, 1, 1, 1);
    other.Pixels = 99;
    EXPECT_EQ(CompareReports(make(5, 10, 10, 10, 2000), other), 0);
    EXPECT_EQ(VerdictLine("a.jpg"), "a.jpg is better.");
}

} // namespace
} // namespace lumora
