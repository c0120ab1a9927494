/*
 * Builds the viewer's histogram set from a 24-bit picture. DoCalcHistogram counts each series in
 * one 64-bit buffer, stores the counts capped below the bin limit, and, when asked, fills the sums
 * and the brightest and darkest slots. DoCalcMidtones builds only the grey series and sums levels
 * 16..240. LUT2Histogram shows the channel tables as curves. The first two start with Clear, so a
 * pass that skips statistics leaves N at 1 and every mean and deviation at 0.
 */
#include "editing/Histogram.h"

#include "editing/Hls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumora {

long double THistogramSet::MeanOf(long double sum) const {
    return sum / N;
}

long double THistogramSet::SdOf(long double sum, long double sumSq) const {
    // Variance is the mean square less the squared mean: for values 2 and 4, sum 6, sumSq 20, N 2
    // gives (20 − 18) / 2 = 1 and a deviation of 1.
    const long double variance = (sumSq - sum * sum / N) / N;
    return variance > 0 ? std::sqrt(variance) : 0.0L;
}

void THistogramSet::Clear() {
    std::memset(Bins, 0, sizeof Bins);
    Peak = 0;
    // N starts at 1 so that MeanOf and SdOf on a cleared set divide by one, not by zero.
    N = 1;
    std::fill(std::begin(Sum), std::end(Sum), 0.0L);
    std::fill(std::begin(SumSq), std::end(SumSq), 0.0L);
    BrightSum = BrightSumSq = DarkSum = DarkSumSq = 0;
    MidMedian = MidMode = 0;
}

int RoundEven(long double value) {
    // std::nearbyint follows the current rounding mode; under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(value));
}

namespace {

// Counts are gathered in 64 bits and limited when they are stored: every
// increment adds one, so a bin that stops counting at the limit ends at
// min(count, limit − 1).
uint32_t StoredCount(uint64_t count) {
    return count >= HistogramBinLimit ? HistogramBinLimit - 1 : uint32_t(count);
}

// Sums of a series from its exact counts; integer sums stay exact for every
// picture the image guard lets through, and long double holds them exactly.
void SeriesSums(const uint64_t* counts, long double& sum, long double& sumSq) {
    uint64_t s = 0, q = 0;
    // Level 0 adds nothing to either sum, so the loop starts at 1.
    for (uint64_t v = 1; v < 256; ++v) {
        s += v * counts[v];
        q += v * v * counts[v];
    }
    sum = (long double)s;
    sumSq = (long double)q;
}

} // namespace

namespace {

// Measurements read three bytes per pixel; other formats measure as empty.
bool Measurable(const TDibGraphic& image) {
    return !image.Empty() && image.ImageFormat() == ifRGB24;
}

} // namespace

void DoCalcHistogram(const TDibGraphic& image, THistogramSet& hist, bool saturation, bool hue,
                     bool statistics) {
    hist.Clear();
    // An unmeasurable picture gets zero sides, so the loops never call ScanLine and every bin
    // stays zero.
    const int width = Measurable(image) ? image.Width() : 0;
    const int height = Measurable(image) ? image.Height() : 0;
    // Series s lives at s × 256, so the series enum indexes the flat buffer directly.
    std::vector<uint64_t> counts(6 * 256, 0);
    uint64_t* red = &counts[hsRed * 256];
    uint64_t* green = &counts[hsGreen * 256];
    uint64_t* blue = &counts[hsBlue * 256];
    uint64_t* grey = &counts[hsGrey * 256];
    uint64_t* sat = &counts[hsSat * 256];
    uint64_t* hueBins = &counts[hsHue * 256];
    const bool hls = saturation || hue;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = width - 1; x >= 0; --x) {
            // Pixels are stored blue, green, red.
            const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            ++red[r];
            ++green[g];
            ++blue[b];
            ++grey[GreyLevel(r, g, b)];
            if (hls) {
                THls c = RgbToHls(r, g, b);
                // S and H run 0..3600 and map onto 0..255: H 1200 gives bin 85, and min keeps 3600
                // in bin 255.
                if (saturation) ++sat[std::min(255, c.S * 255 / 3600)];
                if (hue) ++hueBins[std::min(255, c.H * 255 / 3600)];
            }
        }
    }
    uint32_t peak = 0;
    for (int s = 0; s < 6; ++s) {
        // Saturation and hue are copied only when counted, so an unrequested series stays zero and
        // cannot raise the peak.
        if (s >= 4 && !(s == hsSat ? saturation : hue)) continue;
        for (int i = 0; i < 256; ++i) {
            hist.Bins[s][i] = StoredCount(counts[s * 256 + i]);
            peak = std::max(peak, hist.Bins[s][i]);
        }
    }
    hist.Peak = peak;
    if (!statistics) return;
    // The pixel count is multiplied in 64 bits so that large sides cannot overflow int.
    const long double n = (long double)(uint64_t(width) * uint64_t(height));
    hist.N = n == 0 ? 1 : n;
    for (int s = 0; s < 6; ++s)
        SeriesSums(&counts[s * 256], hist.Sum[s], hist.SumSq[s]);
    // Grey first, then red, green, blue; a later channel takes a slot only
    // with a strictly larger (smaller) sum.
    static const int Order[4] = {hsGrey, hsRed, hsGreen, hsBlue};
    int brightest = hsGrey, darkest = hsGrey;
    // Ties keep the earlier channel: with grey 100, red 150 and green 150, red stays brightest.
    for (int s : Order) {
        if (hist.Sum[s] > hist.Sum[brightest]) brightest = s;
        if (hist.Sum[s] < hist.Sum[darkest]) darkest = s;
    }
    hist.BrightSum = hist.Sum[brightest];
    hist.BrightSumSq = hist.SumSq[brightest];
    hist.DarkSum = hist.Sum[darkest];
    hist.DarkSumSq = hist.SumSq[darkest];
}

void DoCalcMidtones(const TDibGraphic& image, THistogramSet& hist) {
    hist.Clear();
    const int width = Measurable(image) ? image.Width() : 0;
    const int height = Measurable(image) ? image.Height() : 0;
    uint64_t grey[256] = {};
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = width - 1; x >= 0; --x)
            ++grey[GreyLevel(row[3 * x + 2], row[3 * x + 1], row[3 * x])];
    }
    uint64_t n = 0, s = 0, q = 0;
    for (uint64_t v = 16; v <= 240; ++v) {
        n += grey[v];
        s += v * grey[v];
        q += v * v * grey[v];
    }
    // The bins hold every pixel's grey level, including levels outside 16..240.
    for (int i = 0; i < 256; ++i) {
        hist.Bins[hsGrey][i] = StoredCount(grey[i]);
        hist.Peak = std::max(hist.Peak, hist.Bins[hsGrey][i]);
    }
    // N counts only midtone pixels, and is 1 when there are none.
    hist.N = n == 0 ? 1 : (long double)n;
    hist.BrightSum = (long double)s;
    hist.BrightSumSq = (long double)q;
    // Median: first level whose running count from 16 exceeds half the pixels.
    const long double half = hist.N / 2;
    uint64_t running = 0;
    hist.MidMedian = 0;
    // For grey[16] = 1 and grey[20] = 3, N is 4 and half is 2; the running count reaches 4 at
    // level 20, so the median is 20. With no midtone pixels it stays 0.
    for (int i = 16; i <= 240; ++i) {
        running += grey[i];
        if ((long double)running > half) {
            hist.MidMedian = i;
            break;
        }
    }
    // Ties keep the lower level, and a picture with no midtones reports 16.
    int mode = 16;
    for (int i = 17; i <= 240; ++i)
        if (grey[i] > grey[mode]) mode = i;
    hist.MidMode = mode;
}

void LUT2Histogram(const TEditingState& st, THistogramSet& hist) {
    // Only the bins are cleared; the statistics of the last measuring pass stay as they were.
    std::memset(hist.Bins, 0, sizeof hist.Bins);
    for (int i = 0; i < 256; ++i) {
        hist.Bins[hsRed][i] = st.LUT_R[i];
        hist.Bins[hsGreen][i] = st.LUT_G[i];
        hist.Bins[hsBlue][i] = st.LUT_B[i];
        hist.Bins[hsGrey][i] = uint32_t(i);
    }
    hist.Peak = 255;
}

} // namespace lumora
