/*
 * Builds the text report of an image's analysis and its numeric indices, and compares two such
 * reports. AnalyzeImage first fills the caller's histogram set. From it, it derives per-channel
 * gamuts and an estimated colour count. It then measures three difference indices, each by running
 * a processed copy of the image through MeasureDifference, and combines them with the colour
 * diversity into the overall rating. ComplexityIndex encodes a 24-bit working copy twice through
 * one encoder object, before and after a sharpening kernel. CompareReports uses only the numeric
 * fields of a report, never its lines.
 */
#include "editing/ImageAnalysis.h"

#include "common/TextFormat.h"
#include "editing/Filters3x3.h"
#include "editing/PointOps.h"
#include "image/JpegImage.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumora {

namespace {

// Encoding by compression factor as the quality measures use it: no
// subsampling, optimised tables, no smoothing, floating-point DCT.
void EncodeByFactor(TJpegImage& jpeg, const TDibGraphic& image, int factor) {
    jpeg.CompressByFactor(image, false, true, 0, factor, true);
}

// The strong mean removal of the complexity measure: all −1, centre 17,
// divisor 9.
void StrongMeanRemoval(TDibGraphic& image) {
    Spatial3x3(image, SymmetricKernel(-1, -1, 17), 9);
}

// 10 × (sum of squared byte differences between the image and the image
// after process) / pixels, through the Difference operation's measuring
// mode; the image is not changed.
long double DifferenceIndex(const TDibGraphic& image,
                            const std::function<void(TDibGraphic&)>& process) {
    const long double pixels = (long double)image.Width() * image.Height();
    // An empty or zero-area image gives 0 before any copy is made, so the division below never
    // sees zero pixels.
    if (image.Empty() || pixels == 0) return 0;
    TEditingState measure;
    measure.Buffer = std::make_unique<TDibGraphic>();
    // The copy lives in the measuring state's buffer, which MeasureDifference compares against the
    // untouched image; process changes only this copy.
    measure.Buffer->Assign(&image);
    process(*measure.Buffer);
    uint64_t sum = 0;
    if (!MeasureDifference(image, measure, sum)) return 0;
    // Example: 100 pixels with a summed squared difference of 50 give 10 × 50 / 100 = 5.
    return 10.0L * (long double)sum / pixels;
}

void JpegRoundTrip(TDibGraphic& image) {
    TJpegImage jpeg;
    EncodeByFactor(jpeg, image, 66);
    // Encoding leaves the stream at its end; rewinding lets Decode read the encoded bytes from the
    // start.
    jpeg.Data().SetPosition(0);
    TDibGraphic decoded;
    jpeg.Decode(jpeg.Data(), decoded);
    // The decoded picture is brought to 24 bits before it replaces the copy, so both operands of
    // the difference have the same format.
    ForceRGB24(decoded);
    image.Assign(&decoded);
}

int Gamut(long double mean, long double sd) {
    const int m = RoundEven(mean), s = RoundEven(sd);
    // Mean ± sd clipped to 0..255, both rounded half to even first: mean 100, sd 30 give 130 − 70
    // = 60; mean 240, sd 30 give 255 − 210 = 45.
    return std::min(255, m + s) - std::max(0, m - s);
}

int UsedLevels(const uint32_t* bins) {
    int used = 0;
    for (int i = 0; i < 256; ++i)
        used += bins[i] > 0;
    // A channel using all 256 levels counts as 255, so the factor used / 255 in the colour
    // estimate never exceeds 1.
    return std::min(used, 255);
}

} // namespace

int64_t ComplexityIndex(const TDibGraphic& image, int quality) {
    if (image.Empty() || image.Width() <= 0 || image.Height() <= 0) return 0;
    const long double raw = (long double)image.Width() * image.Height() * 3;
    TDibGraphic work;
    work.Assign(&image);
    // Forced to 24 bits so the raw size of three bytes per pixel matches what is encoded; the
    // caller's image is not touched.
    ForceRGB24(work);
    TJpegImage jpeg;
    // Only the low seven bits of quality are used: 66 stays 66, 200 becomes 72.
    EncodeByFactor(jpeg, work, quality & 127);
    const long double s1 = (long double)jpeg.Data().Size();
    StrongMeanRemoval(work);
    EncodeByFactor(jpeg, work, quality & 127);
    const long double s2 = (long double)jpeg.Data().Size();
    // Each ratio is truncated separately before the sum: encoded sizes of 30,000 and 45,000 bytes
    // for 300,000 raw bytes give 100,000,000 + 150,000,000.
    return int64_t(s1 / raw * 1e9L) + int64_t(s2 / raw * 1e9L);
}

std::string FormatOptionalDecimals(long double value) {
    if (!std::isfinite(value)) return "";
    // Values of 10^15 and above are printed without decimals, keeping the cents arithmetic below
    // within 64 bits.
    if (std::fabs(value) >= 1e15L) return Format("%.0Lf", value);
    const bool negative = value < 0;
    // Rounded at the second decimal of the value's decimal digits, halves
    // away from zero (12.345 gives 12.35 although its binary form is a
    // little below).
    const std::string digits = Format("%.6Lf", std::fabs(value));
    const size_t point = digits.find('.');
    uint64_t cents = std::stoull(digits.substr(0, point)) * 100 +
                     uint64_t(digits[point + 1] - '0') * 10 + uint64_t(digits[point + 2] - '0');
    // 12.345 prints as 12.345000: cents are 1234, and the third decimal 5 raises them to 1235.
    if (digits[point + 3] >= '5') ++cents;
    const uint64_t whole = cents / 100;
    const unsigned fraction = unsigned(cents % 100);
    // A whole part of 0 prints nothing, so 0.5 becomes .5 and 0.004 rounds to the empty string.
    std::string text = whole ? std::to_string(whole) : std::string();
    if (fraction) {
        text += Format(".%02u", fraction);
        // At most one zero can trail here: .50 becomes .5.
        if (text.back() == '0') text.pop_back();
    }
    // A negative value that rounds to nothing stays empty rather than a lone minus.
    if (negative && !text.empty()) text = "-" + text;
    return text;
}

TAnalysisReport AnalyzeImage(const TDibGraphic& image, const TAnalysisInput& input,
                             THistogramSet& hist) {
    TAnalysisReport report;
    std::vector<std::string>& lines = report.Lines;
    // The histogram set is filled here and stays with the caller; the means and deviations below
    // are read from it.
    DoCalcHistogram(image, hist, true, true, true);

    std::string name = "Filename: " + input.FileName;
    if (input.RegionOfInterest)
        name += " (region of interest)";
    else if (input.Modified)
        name += " (modified)";
    lines.push_back(name);
    lines.push_back("Location: " + input.Folder);

    static const char* const Labels[6] = {"Red", "Grn", "Blu", "Gry", "Sat", "Hue"};
    static const int Series[6] = {hsRed, hsGreen, hsBlue, hsGrey, hsSat, hsHue};
    int gamut[6];
    for (int k = 0; k < 6; ++k) {
        const long double mean = hist.Mean(Series[k]);
        const long double sd = hist.Sd(Series[k]);
        gamut[k] = Gamut(mean, sd);
        lines.push_back(Format("%s values:  Mean = %.2Lf  sd. = %.2Lf  gamut = %d", Labels[k], mean,
                               sd, gamut[k]));
        // A blank line separates the RGB and grey lines from saturation and hue.
        if (Series[k] == hsGrey) lines.emplace_back();
    }

    long double product = 1;
    for (int c = 0; c < 3; ++c)
        product *= (long double)gamut[c] * UsedLevels(hist.Bins[Series[c]]) / 255;
    const long long unique = std::llrint(product);
    lines.push_back(Format("Estimated Unique Colors: %lld", unique));

    const int64_t pixels = image.Empty() ? 0 : int64_t(image.Width()) * image.Height();
    report.Pixels = pixels;
    report.FileSize = input.FileSize;
    const bool sameGamuts = gamut[0] == gamut[1] && gamut[1] == gamut[2];
    // Equal gamuts count one byte per pixel, otherwise three: 1,000,000 pixels of unequal gamuts
    // in a 500,000-byte file give a ratio of 6.
    const long double raw = (long double)pixels * (sameGamuts ? 1 : 3);
    // A file of no bytes has no ratio.
    const long double ratio = input.FileSize ? raw / (long double)input.FileSize : 0;
    lines.push_back("Filesize: " + std::to_string(input.FileSize) + " bytes (" +
                    FormatOptionalDecimals(ratio) + " : 1 compression)");

    // The estimated colour count relative to 255³, times 10,000.
    report.Diversity = (long double)unique / (255.0L * 255.0L * 255.0L) * 10000;
    lines.push_back(Format("Color Diversity Index = %.2Lf (higher is better)", report.Diversity));

    report.JpegQuality = DifferenceIndex(image, JpegRoundTrip);
    lines.push_back(Format("JPEG Quality Index = %.2Lf (higher is better)", report.JpegQuality));
    report.Smoothness =
        DifferenceIndex(image, [](TDibGraphic& im) { GaussianBlur3x3(im, 0, false, 9); });
    lines.push_back(Format("Smoothness Index = %.2Lf (lower is softer)", report.Smoothness));
    report.Detail = DifferenceIndex(image, [](TDibGraphic& im) { MeanRemoval(im, 2); });
    lines.push_back(Format("Detail Index = %.2Lf (higher is sharper)", report.Detail));

    // A flat picture has neither smoothness nor detail; its detail share is 0.
    const long double denominator = std::sqrt(report.Smoothness) + report.Detail;
    // Example: smoothness 16 and detail 4 give a share of 4 / (4 + 4) = 0.5; with diversity 20 and
    // JPEG quality 30 the overall rating is 40.
    const long double share = denominator > 0 ? report.Detail / denominator : 0;
    report.Overall = share * report.Diversity + report.JpegQuality;
    lines.push_back("Overall Rating = " + FormatOptionalDecimals(report.Overall) +
                    " (higher is better)");

    if (input.Complexity)
        lines.push_back(Format("Complexity Rating = %lld (higher has more texture)",
                               (long long)ComplexityIndex(image, 66)));
    return report;
}

int CompareReports(const TAnalysisReport& first, const TAnalysisReport& second) {
    // Reports of different pixel counts give no verdict.
    if (first.Pixels != second.Pixels) return 0;
    const long double j1 = first.JpegQuality, j2 = second.JpegQuality;
    const long double s1 = first.Smoothness, s2 = second.Smoothness;
    const long double d1 = first.Detail, d2 = second.Detail;
    const long double o1 = first.Overall, o2 = second.Overall;
    const uint64_t z1 = first.FileSize, z2 = second.FileSize;
    // The first wins with a higher JPEG quality and a larger file. It loses that verdict when its
    // smoothness is at least 3% above the second's and its detail and overall rating are no
    // higher. The next line is the mirror case for the second.
    if (j1 > j2 && z2 < z1 && !(s2 * 1.03L <= s1 && d1 <= d2 && o1 <= o2)) return 1;
    if (j1 < j2 && z1 < z2 && !(s1 * 1.03L <= s2 && d1 >= d2 && o1 >= o2)) return 2;
    return 0;
}

std::string VerdictLine(const std::string& fileName) {
    return fileName + " is better.";
}

} // namespace lumora
