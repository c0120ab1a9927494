/*
 * Measures a 24-bit picture and turns the measurement into channel tables. Each operation fills
 * the histogram set through DoCalcHistogram or DoCalcMidtones, derives its targets into the
 * state's V1..V3, and writes the tables with ResetMaps, the Set...LUT helpers or directly. It then
 * ends in one of the appliers: ColorFilter, LuminanceFilter, SaturationFilter or
 * BalanceGammaFilter. V1..V3 carry the values from a measure step to its apply step, so
 * EnhanceApply and MapApply read whatever the caller or the measurement left there. DoNormalize is
 * the shared last step of the map family, Optimize, Equalize and ConformSeries.
 */
#include "editing/AutoCorrections.h"

#include "editing/Hls.h"
#include "editing/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumora {

namespace {

// Histogram series for a channel code: 0, 1 and 2 give red, green and blue, −2 gives saturation,
// and every other code, −1 included, falls to grey.
int SeriesOfChannel(int channel) {
    switch (channel) {
    case 0:
        return hsRed;
    case 1:
        return hsGreen;
    case 2:
        return hsBlue;
    case -2:
        return hsSat;
    default:
        return hsGrey;
    }
}

// Clamps v into lo..hi; e.g. Limit(300, 1, 255) is 255 and Limit(0, 1, 255) is 1.
int Limit(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void SetIdentity(uint8_t* table) {
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
}

// All three options off: a pass without saturation and statistics, enough for the grey cut-offs
// that EnhanceMeasure takes.
void PlainHistogram(const TDibGraphic& image, THistogramSet& hist) {
    DoCalcHistogram(image, hist, false, false, false);
}

} // namespace

void DoNormalize(TDibGraphic& image, TEditingState& st, const THistogramSet& hist, int channel) {
    const long double targetMean = Limit(st.V1, 1, 255);
    const long double targetSd = Limit(st.V2, 1, 255);
    // The tables are reset before one of them is written, so tables left by an earlier operation
    // take no part in this one.
    ResetMaps(st);
    const int series = SeriesOfChannel(channel);
    const long double mean = hist.Mean(series);
    long double sd = hist.Sd(series);
    // A flat series would divide by zero below; it is treated as sd 1.
    if (sd == 0) sd = 1;
    // Red, green and blue each write their own table; grey and saturation both write the green
    // table, which the luminance and saturation appliers below then apply.
    uint8_t* table = channel >= 0 && channel <= 2 ? st.Lut(channel) : st.LUT_G;
    // Level i maps to targetMean + targetSd·(i − mean)/sd, clamped to 0..255 and truncated. E.g.
    // with mean 100, sd 20 and targets 128 and 64, level 110 gives 160, and level 50 gives −32,
    // clamped to 0.
    for (int i = 1; i < 256; ++i) {
        long double v = targetMean + targetSd * ((long double)i - mean) / sd;
        v = std::clamp(v, 0.0L, 255.0L);
        table[i] = uint8_t(v); // truncated
    }
    // Level 0 is set after the loop, so black stays black whatever the targets.
    table[0] = 0;
    if (channel >= 0 && channel <= 2)
        ColorFilter(image, st);
    else if (channel == -2)
        SaturationFilter(image, st);
    else
        LuminanceFilter(image, st);
}

// ---- Enhancement family ----

TCutoffs HistogramCutoffs(const uint32_t* bins, int lastLo) {
    // A bin counts as full above 48 pixels; indices outside 0..255 count as not full, so the
    // four-bin windows near either end never read outside bins.
    auto full = [&](int i) { return i >= 0 && i <= 255 && bins[i] > 48; };
    TCutoffs c;
    // Lo is the start of the first run of four full bins; with lastLo 250 the saturation search
    // stops earlier than the grey one.
    for (int i = 0; i <= lastLo; ++i) {
        if (full(i) && full(i + 1) && full(i + 2) && full(i + 3)) {
            c.Lo = i;
            break;
        }
    }
    // Hi is the top of the first run of four full bins counting down from 255; with no run the
    // defaults 0 and 255 stay.
    for (int n = 255; n >= 0; --n) {
        if (full(n) && full(n - 1) && full(n - 2) && full(n - 3)) {
            c.Hi = n;
            break;
        }
    }
    // E.g. bins 251..254 full and 255 not gives 254, which is reported as 255.
    if (c.Hi == 254) c.Hi = 255;
    return c;
}

// Only the saturation form resets the tables and measures saturation with statistics; the others
// take a plain pass and cut the grey histogram.
TCutoffs EnhanceMeasure(const TDibGraphic& image, TEditingState& st, THistogramSet& hist,
                        TEnhanceCommand command) {
    if (command == ecSaturation) {
        ResetMaps(st);
        DoCalcHistogram(image, hist, true, false, true);
        return HistogramCutoffs(hist.Sat(), 250);
    }
    PlainHistogram(image, hist);
    return HistogramCutoffs(hist.Grey(), 255);
}

void EnhanceApply(TDibGraphic& image, TEditingState& st, TEnhanceCommand command) {
    // Copied so that Shadows and Highlights can give each channel its own bound from V1, V2 and
    // V3.
    const int v[3] = {st.V1, st.V2, st.V3};
    switch (command) {
    case ecGlobal:
        for (int c = 0; c < 3; ++c)
            SetStretchLUT(st, st.V1, st.V2, c);
        ColorFilter(image, st);
        break;
    // Shadows moves only each channel's low end (its high end stays 255); Highlights only its high
    // end (its low end stays 0).
    case ecShadows:
        for (int c = 0; c < 3; ++c)
            SetStretchLUT(st, v[c], 255, c);
        ColorFilter(image, st);
        break;
    case ecHighlights:
        for (int c = 0; c < 3; ++c)
            SetStretchLUT(st, 0, v[c], c);
        ColorFilter(image, st);
        break;
    // Lighting and Saturation write only the green table that their appliers read. Nothing here
    // resets the tables.
    case ecLighting:
        SetStretchLUT(st, st.V1, st.V2, chGreen);
        LuminanceFilter(image, st);
        break;
    case ecSupress:
        for (int c = 0; c < 3; ++c)
            SetSupressLUT(st, st.V1, st.V2, c);
        ColorFilter(image, st);
        break;
    case ecSaturation:
        SetStretchLUT(st, st.V1, st.V2, chGreen);
        SetIdentity(st.LUT_B);
        SaturationFilter(image, st);
        break;
    }
}

namespace {

// The measured cut-offs overwrite V1 and V2, and the correction runs at once without a dialog.
void AutoEnhance(TDibGraphic& image, TEditingState& st, THistogramSet& hist,
                 TEnhanceCommand command) {
    const TCutoffs c = EnhanceMeasure(image, st, hist, command);
    st.V1 = c.Lo;
    st.V2 = c.Hi;
    EnhanceApply(image, st, command);
}

} // namespace

void AutoContrast(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    AutoEnhance(image, st, hist, ecGlobal);
}
void AutoLighting(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    AutoEnhance(image, st, hist, ecLighting);
}
void AutoSaturation(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    AutoEnhance(image, st, hist, ecSaturation);
}

// ---- Map family ----

namespace {

// Codes match DoNormalize's. Equalize and RGB fall to 0, but MapMeasure and MapApply handle both
// before they use this mapping.
int MapChannel(TMapCommand command) {
    switch (command) {
    case mcRed:
        return 0;
    case mcGreen:
        return 1;
    case mcBlue:
        return 2;
    case mcSaturation:
        return -2;
    case mcLighting:
        return -1;
    default:
        return 0;
    }
}

// Each pass resets the tables and applies one channel. All three use the statistics measured
// before the first pass, since hist is not recalculated between them.
void NormalizeRgb(TDibGraphic& image, TEditingState& st, const THistogramSet& hist) {
    for (int c = 0; c < 3; ++c)
        DoNormalize(image, st, hist, c);
}

} // namespace

TMapStart MapMeasure(const TDibGraphic& image, TEditingState& st, THistogramSet& hist,
                     TMapCommand command) {
    ResetMaps(st);
    DoCalcHistogram(image, hist, true, false, true);
    TMapStart start;
    // RGB keeps the defaults 128 and 64, which MapApply reads as the sliders' neutral positions.
    if (command == mcRGB) return start;
    if (command == mcEqualize) {
        start.Mean = RoundEven(hist.BrightMean());
        start.Spread = RoundEven(hist.BrightSd());
    } else {
        const int series = SeriesOfChannel(MapChannel(command));
        start.Mean = RoundEven(hist.Mean(series));
        start.Spread = RoundEven(hist.Sd(series));
    }
    return start;
}

void MapApply(TDibGraphic& image, TEditingState& st, const THistogramSet& hist,
              TMapCommand command) {
    if (command == mcEqualize) {
        NormalizeRgb(image, st, hist);
        return;
    }
    if (command != mcRGB) {
        DoNormalize(image, st, hist, MapChannel(command));
        return;
    }
    // The offsets are taken before the loop overwrites V1 and V2. E.g. V1 138 and V2 54 give +10
    // and −10, so a red mean of 100 and sd of 40 become targets 110 and 30.
    const int meanShift = st.V1 - 128;
    const int spreadShift = st.V2 - 64;
    if (meanShift == 0 && spreadShift == 0) return;
    for (int c = 0; c < 3; ++c) {
        const int series = SeriesOfChannel(c);
        st.V1 = RoundEven(hist.Mean(series)) + meanShift;
        st.V2 = RoundEven(hist.Sd(series)) + spreadShift;
        DoNormalize(image, st, hist, c);
    }
}

void MapBatch(TDibGraphic& image, TEditingState& st, THistogramSet& hist, TMapCommand command,
              int mean, int spread) {
    // Equalize takes absolute targets; the others add to the measured start, e.g. red start 100
    // with mean 20 gives V1 120. For RGB the start is 128 and 64.
    const TMapStart start = MapMeasure(image, st, hist, command);
    if (command == mcEqualize) {
        st.V1 = mean;
        st.V2 = spread;
    } else {
        st.V1 = start.Mean + mean;
        st.V2 = start.Spread + spread;
    }
    MapApply(image, st, hist, command);
}

void Normalize(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    const TMapStart start = MapMeasure(image, st, hist, mcEqualize);
    st.V1 = start.Mean;
    st.V2 = start.Spread;
    NormalizeRgb(image, st, hist);
}

void Equalize(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    // A statistics pass without saturation; 128 and 127 pass DoNormalize's 1..255 limit unchanged.
    DoCalcHistogram(image, hist, false, false, true);
    st.V1 = 128;
    st.V2 = 127;
    NormalizeRgb(image, st, hist);
}

void Optimize(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    DoCalcHistogram(image, hist, false, false, true);
    for (int c = 0; c < 3; ++c) {
        const long double mean = hist.Mean(SeriesOfChannel(c));
        const long double sd = hist.Sd(SeriesOfChannel(c));
        long double d = 0;
        int f = 0;
        // Widen the spread until one end of mean ± spread leaves 1..255;
        // the mean moves up by half the widening.
        for (;;) {
            // E.g. mean 100 and sd 50: at f 33, g is 33 + 50 + 16.5 = 99.5 and 100 − 99.5 ≤ 1
            // stops the loop, so V1 becomes 116 and V2 83. A channel already past either end stops
            // with f and d at 0.
            const long double g = f + sd + d;
            if (mean + g >= 255 || mean - g <= 1) break;
            d = (long double)f / 2;
            ++f;
        }
        st.V1 = RoundEven(mean + d);
        st.V2 = RoundEven(sd + f);
        DoNormalize(image, st, hist, c);
    }
}

void ConformSeries(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int channel,
                   int mean, int spread) {
    // Saturation is measured only when the saturation series (−2) is the one normalised.
    DoCalcHistogram(image, hist, channel == -2, false, true);
    st.V1 = mean;
    st.V2 = spread;
    DoNormalize(image, st, hist, channel);
}

// ---- Limit intensities, centre ----

void LimitIntensities(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int channel) {
    ResetMaps(st);
    DoCalcHistogram(image, hist, true, false, false);
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? 2 : channel;
    // The low remap needs the median more than 3 above the shadows; e.g. V1 0 and V2 128 applies
    // it, and V1 126 with V2 128 does not.
    if (st.V2 - st.V1 > 3) {
        ResetMaps(st);
        for (int c = first; c <= last; ++c)
            SetLoRemap(st, st.V1, st.V2, c);
        ColorFilter(image, st);
    }
    // The tables are not reset here: a low remap made above is applied a
    // second time together with the high remap.
    if (st.V3 - st.V2 > 3) {
        for (int c = first; c <= last; ++c)
            SetHiRemap(st, st.V3, st.V2, c);
        ColorFilter(image, st);
    }
}

void Center(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    DoCalcHistogram(image, hist, true, false, false);
    // top[c] is the highest level, searching 254 down to 1, that holds more than 4 pixels and
    // fewer than the level below it, else 0; it bounds the channel's shift.
    int top[3], shift[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const uint32_t* bins = hist.Bins[SeriesOfChannel(c)];
        top[c] = 0;
        for (int n = 254; n >= 1; --n) {
            if (bins[n] > 4 && bins[n] < bins[n - 1]) {
                top[c] = n;
                break;
            }
        }
    }
    // Windows shrink by 8 at each end, from 16..240 down to 88..168, until the aligned channels
    // fit below 256.
    for (int lo = 16, hi = 240; lo < 96; lo += 8, hi -= 8) {
        int peak[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t* bins = hist.Bins[SeriesOfChannel(c)];
            uint64_t best = 0;
            peak[c] = 0;
            // The peak is the level with the largest sum of itself and its two neighbours; the
            // strict test keeps the lowest of equal sums.
            for (int g = lo; g <= hi; ++g) {
                const uint64_t sum = uint64_t(bins[g - 1]) + bins[g] + bins[g + 1];
                if (sum > best) {
                    best = sum;
                    peak[c] = g;
                }
            }
        }
        // Every channel is raised to the highest peak, so no shift is negative; e.g. peaks 120,
        // 128 and 110 give shifts 8, 0 and 18.
        const int m = std::max({peak[0], peak[1], peak[2]});
        bool fits = true;
        for (int c = 0; c < 3; ++c) {
            shift[c] = m - peak[c];
            if (top[c] + shift[c] >= 256) fits = false;
        }
        if (fits) break;
    }
    for (int c = 0; c < 3; ++c) {
        // When no window fits, the shift is cut so the top lands on 255; e.g. top 250 with shift 8
        // becomes shift 5.
        if (top[c] + shift[c] >= 256) shift[c] = 255 - top[c];
        SetShiftLUT(st, shift[c], c);
    }
    ColorFilter(image, st);
}

// ---- Automatic corrections ----

void AutoGamma(TDibGraphic& image, TEditingState& st, THistogramSet& hist) {
    ResetMaps(st);
    DoCalcMidtones(image, hist);
    const long double m = hist.BrightMean();
    const long double s = hist.BrightSd();
    int j = 0;
    // E.g. mean 100 and sd 40: j stops at 30, where 100 − (40 + 60) is no longer above 1, for a
    // target of 130.
    while (m + s + 2 * j < 255 && m - (s + 2 * j) > 1)
        ++j;
    const long double target = m + j;
    int gamma = 100;
    // The first g whose curve lands within 2 of the target wins; for target 130 that is g 136.
    // When no g hits, gamma stays at 100.
    for (int g = 25; g <= 500; ++g) {
        const long double v = 255.0L * std::pow(m / 255.0L, 100.0L / g);
        if (std::fabs(v - target) < 2) {
            gamma = g;
            break;
        }
    }
    // A gamma below 100 would darken the midtones, so it is raised to 100.
    if (gamma < 100) gamma = 100;
    SetGammaLUT(st, gamma, chGreen);
    // Gamma 100 is the identity table; the balance filter's truncating blend
    // would still take one level off many pixels, so it does not run.
    if (gamma != 100) BalanceGammaFilter(image, st);
}

bool AutoFlash(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int mode) {
    ResetMaps(st);
    DoCalcMidtones(image, hist);
    const int before = RoundEven(hist.BrightMean());
    // The copy brings the picture back after the trial, which serves only as a measurement.
    TDibGraphic saved;
    saved.Assign(&image);
    if (mode == 1)
        AutoContrast(image, st, hist);
    else if (mode == 2)
        AutoWhite(image, st, WhiteMax(image));
    else
        Optimize(image, st, hist);
    DoCalcMidtones(image, hist);
    const int after = RoundEven(hist.BrightMean());
    image.Assign(&saved);
    // E.g. a mean of 90 before and 110 after conforms the picture to 110; an equal or lower mean
    // leaves it restored. The trial's changes to st remain either way.
    if (before >= after) return false;
    st.V1 = after;
    DoConformGamma(image, st);
    return true;
}

TWhiteColor WhiteMax(const TDibGraphic& image) {
    int hMin = 3599, sMin = 3599, lWhite = -1;
    // An empty or non-24-bit picture gives zero rows and columns, and so the white default.
    const bool measurable = !image.Empty() && image.ImageFormat() == ifRGB24;
    const int width = measurable ? image.Width() : 0;
    const int height = measurable ? image.Height() : 0;
    // Rows from last to first, pixels from right to left.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = width - 1; x >= 0; --x) {
            const THls c = PixelToHls(row + 3 * x);
            // A pixel must lower both minima at once; lowering only one of them does not count.
            if (c.H < hMin && c.S < sMin) {
                hMin = c.H;
                sMin = c.S;
                lWhite = c.L;
            }
        }
    }
    TWhiteColor white; // no candidate: white, which leaves the balance as it is
    if (lWhite < 0) return white;
    // The hue, lightness and saturation go back to RGB; each component is capped at 255.
    HlsToRgb(hMin, lWhite, sMin, white.R, white.G, white.B);
    white.R = std::min(white.R, 255);
    white.G = std::min(white.G, 255);
    white.B = std::min(white.B, 255);
    return white;
}

// ---- RGB info ----

std::vector<std::string> RgbInfoLines(const TDibGraphic& image, THistogramSet& hist) {
    DoCalcHistogram(image, hist, false, false, true);
    auto mean = [&](int s) { return RoundEven(hist.Mean(s)); };
    auto sd = [&](int s) { return RoundEven(hist.Sd(s)); };
    // Each line reads >NAME=mean,sd, e.g. >CONFORM_RED=120,45; the gamma lines carry means only,
    // and a rule of 30 dashes frames the block.
    auto pair = [&](const char* name, int s) {
        return std::string(">") + name + "=" + std::to_string(mean(s)) + "," +
               std::to_string(sd(s));
    };
    const std::string rule(30, '-');
    return {rule,
            pair("CONFORM_RED", hsRed),
            pair("CONFORM_GRN", hsGreen),
            pair("CONFORM_BLU", hsBlue),
            pair("CONFORM_LIT", hsGrey),
            ">CONFORM_GAMMA_RGB=" + std::to_string(mean(hsRed)) + "," +
                std::to_string(mean(hsGreen)) + "," + std::to_string(mean(hsBlue)),
            ">CONFORM_GAMMA=" + std::to_string(mean(hsGrey)),
            rule};
}

} // namespace lumora
