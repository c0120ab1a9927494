// The histogram set of the viewer: red, green, blue, grey, saturation and hue
// counts of one measuring pass, with the channel statistics (sums and sums of
// squares in extended precision) and the brightest / darkest channel slots.
#pragma once

#include "editing/EditingState.h"
#include "image/DibGraphic.h"

#include <cstdint>

namespace lumora {

// A bin stops counting one below this value.
constexpr uint32_t HistogramBinLimit = 1073741823;

// Series indices of the histogram set and of its statistics.
enum THistogramSeries : int {
    hsRed = 0,
    hsGreen = 1,
    hsBlue = 2,
    hsGrey = 3,
    hsSat = 4,
    hsHue = 5
};

struct THistogramSet {
    // Six series of 256 bins (hsRed .. hsHue).
    uint32_t Bins[6][256]{};
    // The largest count over the series built by the last pass.
    uint32_t Peak = 0;

    // Statistics of the last pass that asked for them: pixel count (1 when
    // the image was empty), and per series the sum of the values and the sum
    // of their squares.
    long double N = 1;
    long double Sum[6]{};
    long double SumSq[6]{};
    // (sum, sum of squares) of the channel with the largest and with the
    // smallest sum among grey, red, green and blue; DoCalcMidtones keeps the
    // midtone sums in the brightest slot.
    long double BrightSum = 0, BrightSumSq = 0;
    long double DarkSum = 0, DarkSumSq = 0;

    // Midtone results of DoCalcMidtones.
    int MidMedian = 0;
    int MidMode = 0;

    uint32_t* Red() { return Bins[hsRed]; }
    uint32_t* Green() { return Bins[hsGreen]; }
    uint32_t* Blue() { return Bins[hsBlue]; }
    uint32_t* Grey() { return Bins[hsGrey]; }
    uint32_t* Sat() { return Bins[hsSat]; }
    uint32_t* Hue() { return Bins[hsHue]; }

    // Mean and standard deviation of a series (sum / N; sqrt((sq − sum²/N) / N)).
    long double Mean(int series) const { return MeanOf(Sum[series]); }
    long double Sd(int series) const { return SdOf(Sum[series], SumSq[series]); }
    long double BrightMean() const { return MeanOf(BrightSum); }
    long double BrightSd() const { return SdOf(BrightSum, BrightSumSq); }
    long double DarkMean() const { return MeanOf(DarkSum); }
    long double DarkSd() const { return SdOf(DarkSum, DarkSumSq); }

    long double MeanOf(long double sum) const;
    // Never NaN: a variance that rounding leaves just below zero counts as zero.
    long double SdOf(long double sum, long double sumSq) const;

    // Clears bins, peak and statistics.
    void Clear();
};

// Grey level of a pixel: (30 R + 60 G + 10 B) div 100.
inline int GreyLevel(int r, int g, int b) {
    return (30 * r + 60 * g + 10 * b) / 100;
}

// Round to the nearest integer, halves to even.
int RoundEven(long double value);

// Fills the histogram set from a 24-bit image. Red, green, blue and grey are
// always built; saturation and hue only with their flags; the statistics
// (N, sums, sums of squares, brightest and darkest slots) with statistics.
void DoCalcHistogram(const TDibGraphic& image, THistogramSet& hist, bool saturation, bool hue,
                     bool statistics);

// Midtone statistics: the grey histogram of every pixel; N, sum and sum of
// squares of the pixels with grey level 16..240 (the sums in the brightest
// slot); median and mode over 16..240.
void DoCalcMidtones(const TDibGraphic& image, THistogramSet& hist);

// The channel tables as curves for the histogram display: red, green and
// blue series = the three tables, grey = identity, peak 255.
void LUT2Histogram(const TEditingState& st, THistogramSet& hist);

} // namespace lumora
