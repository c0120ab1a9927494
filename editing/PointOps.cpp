/*
 * Applies point operations to 24-bit blue-green-red rasters, where each output byte depends only
 * on the same pixel (and, for the buffer group, on the same pixel of st.Buffer). The table
 * operations first fill the state's LUT_R/LUT_G/LUT_B through the LookupTables setters and then
 * run ApplyTablesToImage. That function chooses between plain byte lookups and 16-bit pair tables
 * by image size, and works either in place or from a source raster with row progress. The HLS
 * operations convert each pixel to hue, lightness and saturation with PixelToHls, change it, and
 * write it back with HlsToPixel. The conform searches repeatedly restore a saved copy and reapply
 * a new gamma, so the state's tables are always overwritten by each call.
 */
#include "editing/PointOps.h"

#include "editing/Hls.h"
#include "editing/LookupTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumora {

const char* const BufferMismatchWarning =
    "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.";

namespace {

// Rejects empty images, other formats, and zero or negative dimensions, so callers can index
// ScanLine rows without further checks.
bool IsRgb24(const TDibGraphic& image) {
    return !image.Empty() && image.ImageFormat() == ifRGB24 && image.Width() > 0 &&
           image.Height() > 0;
}

// Calls f(bgr) for every pixel; rows are independent of each other.
template <class F> void ForEachPixel(TDibGraphic& image, F f) {
    // Rows are reached through ScanLine because they may be padded, and only the first 3 × width
    // bytes of each row are touched.
    if (!IsRgb24(image)) return;
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3)
            f(p);
    }
}

// Runs the three byte tables over count pixels starting at p.
void ApplyByteTables(uint8_t* p, size_t count, const uint8_t* tb, const uint8_t* tg,
                     const uint8_t* tr) {
    // In-place lookup in blue, green, red order per pixel; the caller makes sure count pixels lie
    // in one contiguous run.
    for (size_t i = 0; i < count; ++i, p += 3) {
        p[0] = tb[p[0]];
        p[1] = tg[p[1]];
        p[2] = tr[p[2]];
    }
}

// The same from in to out (another place).
void ApplyByteTablesInto(const uint8_t* in, uint8_t* out, size_t count, const uint8_t* tb,
                         const uint8_t* tg, const uint8_t* tr) {
    for (size_t i = 0; i < count; ++i, in += 3, out += 3) {
        out[0] = tb[in[0]];
        out[1] = tg[in[1]];
        out[2] = tr[in[2]];
    }
}

// Two bytes per lookup: a pixel pair (six bytes) is three byte pairs whose
// channels repeat blue-green, red-blue, green-red. Each pair table holds
// both results of a pair; building them costs about as much as looking up 30,000
// pixels byte by byte, so large images only.
struct TPairTables {
    // Three tables of 65536 16-bit entries each (384 KiB), laid out as blue-green, red-blue and
    // green-red pairs, one after another.
    std::unique_ptr<uint16_t[]> data{new uint16_t[3 * 65536]};
    const uint16_t* bg() const { return data.get(); }
    const uint16_t* rb() const { return data.get() + 65536; }
    const uint16_t* gr() const { return data.get() + 2 * 65536; }

    TPairTables(const uint8_t* tb, const uint8_t* tg, const uint8_t* tr) {
        uint16_t* bgT = data.get();
        uint16_t* rbT = bgT + 65536;
        uint16_t* grT = rbT + 65536;
        // Widened copies of the tables, so FillRow can OR a 16-bit low result with the shifted
        // high result.
        uint16_t lowB[256], lowG[256], lowR[256];
        for (int i = 0; i < 256; ++i) {
            lowB[i] = tb[i];
            lowG[i] = tg[i];
            lowR[i] = tr[i];
        }
        // Entry hi·256 + lo: the low byte's result, the high byte's result above it.
        for (int hi = 0; hi < 256; ++hi) {
            FillRow(bgT + hi * 256, lowB, uint16_t(tg[hi] << 8));
            FillRow(rbT + hi * 256, lowR, uint16_t(tb[hi] << 8));
            FillRow(grT + hi * 256, lowG, uint16_t(tr[hi] << 8));
        }
    }

    // __restrict promises the compiler that out and low do not overlap, which lets the 256-entry
    // loop be vectorised.
    static void FillRow(uint16_t* __restrict out, const uint16_t* __restrict low, uint16_t high) {
        for (int lo = 0; lo < 256; ++lo)
            out[lo] = uint16_t(low[lo] | high);
    }
};

// Images with at least 65536 pixels (for example 256 × 256) use the pair tables; smaller ones use
// byte lookups.
constexpr size_t PairTablePixels = size_t(1) << 16;

void ApplyPairTables(uint8_t* p, size_t count, const TPairTables& pt, const uint8_t* tb,
                     const uint8_t* tg, const uint8_t* tr) {
    const uint16_t* bg = pt.bg();
    const uint16_t* rb = pt.rb();
    const uint16_t* gr = pt.gr();
    size_t i = 0;
    // Handles two pixels per step while both exist; with count = 5 the pairs start at pixels 0 and
    // 2, and pixel 4 goes through the byte tables below.
    for (; i + 2 <= count; i += 2, p += 6) {
        uint16_t a, b, c;
        std::memcpy(&a, p, 2);
        std::memcpy(&b, p + 2, 2);
        std::memcpy(&c, p + 4, 2);
        a = bg[a];
        b = rb[b];
        c = gr[c];
        std::memcpy(p, &a, 2);
        std::memcpy(p + 2, &b, 2);
        std::memcpy(p + 4, &c, 2);
    }
    if (i < count) ApplyByteTables(p, count - i, tb, tg, tr);
}

// The same from in to out (another place). A pixel pair is read as one
// 8-byte word and written as one; the two bytes past the pair are written
// again by the next pair, so the last pairs go byte by byte.
void ApplyPairTablesInto(const uint8_t* in, uint8_t* out, size_t count, const TPairTables& pt,
                         const uint8_t* tb, const uint8_t* tg, const uint8_t* tr) {
    const uint16_t* bg = pt.bg();
    const uint16_t* rb = pt.rb();
    const uint16_t* gr = pt.gr();
    size_t i = 0;
    // Requiring four remaining pixels keeps the 8-byte read and write inside the row's pixels;
    // with count = 6 pairs run at pixels 0 and 2, and pixels 4 and 5 go byte by byte.
    for (; i + 4 <= count; i += 2, in += 6, out += 6) {
        uint64_t v;
        std::memcpy(&v, in, 8);
        const uint64_t w = uint64_t(bg[v & 0xFFFF]) | uint64_t(rb[(v >> 16) & 0xFFFF]) << 16 |
                           uint64_t(gr[(v >> 32) & 0xFFFF]) << 32;
        std::memcpy(out, &w, 8);
    }
    if (i < count) ApplyByteTablesInto(in, out, count - i, tb, tg, tr);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the pair tables index little-endian byte pairs");

// The tables over image in place, or over source's pixels into image's
// (reporting each row to progress, top row first).
void ApplyTablesToImage(TDibGraphic& image, const uint8_t* lutB, const uint8_t* lutG,
                        const uint8_t* lutR, const TDibGraphic* source = nullptr,
                        TRowProgress* progress = nullptr) {
    // A non-24-bit target is left untouched, even when a source is given.
    if (!IsRgb24(image)) return;
    const size_t w = size_t(image.Width());
    const int h = image.Height();
    // Private copies: the compiler then knows the stores cannot change them.
    uint8_t tb[256], tg[256], tr[256];
    std::memcpy(tb, lutB, 256);
    std::memcpy(tg, lutG, 256);
    std::memcpy(tr, lutR, 256);
    // A source equal to image falls through to the in-place path.
    if (source && source != &image) {
        // The size threshold counts the whole image rather than one row, so the tables are built
        // once and shared by all rows.
        const bool pairs = w * size_t(h) >= PairTablePixels;
        const std::unique_ptr<TPairTables> tables =
            pairs ? std::make_unique<TPairTables>(tb, tg, tr) : nullptr;
        // Bytes after the pixels in each row, copied from the source so the whole stride of each
        // output row matches; for example a stride of 16 with w = 5 gives 1 byte.
        const size_t padding = size_t(image.Stride()) - 3 * w;
        auto writeRows = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* in = source->ScanLine(y);
                uint8_t* out = image.ScanLine(y);
                if (pairs)
                    ApplyPairTablesInto(in, out, w, *tables, tb, tg, tr);
                else
                    ApplyByteTablesInto(in, out, w, tb, tg, tr);
                if (padding) std::memcpy(out + 3 * w, in + 3 * w, padding);
            }
        };
        // Each row depends on its source row alone: whoever follows the
        // rows may have them written where it wants them.
        if (progress && progress->runRows) {
            progress->runRows(h, writeRows);
            return;
        }
        for (int y = 0; y < h; ++y) {
            writeRows(y, y + 1);
            if (progress) progress->Done(y + 1);
        }
        return;
    }
    // Without padding, all rows form one run from Bits(), so a pixel pair may span two rows
    // without harm.
    const bool oneRun = size_t(image.Stride()) == w * 3; // unpadded rows
    if (w * size_t(h) < PairTablePixels) {
        if (oneRun)
            ApplyByteTables(image.Bits(), w * size_t(h), tb, tg, tr);
        else
            for (int y = 0; y < h; ++y)
                ApplyByteTables(image.ScanLine(y), w, tb, tg, tr);
        return;
    }
    const TPairTables pairs(tb, tg, tr);
    if (oneRun)
        ApplyPairTables(image.Bits(), w * size_t(h), pairs, tb, tg, tr);
    else
        for (int y = 0; y < h; ++y)
            ApplyPairTables(image.ScanLine(y), w, pairs, tb, tg, tr);
}

// Limits only the upper end; the value is truncated to a byte as given below 0.
uint8_t Min255(int v) {
    return uint8_t(v > 255 ? 255 : v);
}

// Channel means over all pixels, rounded half to even (red, green, blue).
void ChannelMeans(const TDibGraphic& image, int means[3]) {
    uint64_t sums[3] = {0, 0, 0};
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            sums[2] += p[0];
            sums[1] += p[1];
            sums[0] += p[2];
        }
    }
    uint64_t n = uint64_t(w) * uint64_t(image.Height());
    // An image with no pixels gives means of 0 instead of dividing by zero.
    if (n == 0) n = 1;
    for (int c = 0; c < 3; ++c) {
        uint64_t q = sums[c] / n;
        const uint64_t r = sums[c] % n;
        // Rounds half to even: a sum of 5 over 2 pixels gives 2 (remainder exactly half, quotient
        // even), and a sum of 7 over 2 gives 4.
        if (2 * r > n || (2 * r == n && (q & 1))) ++q;
        means[c] = int(q);
    }
}

// Mean lightness (30 R + 60 G + 10 B) div 100, truncated.
int MeanLightness(const TDibGraphic& image) {
    uint64_t sum = 0;
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3)
            sum += (30u * p[2] + 60u * p[1] + 10u * p[0]) / 100u;
    }
    uint64_t n = uint64_t(w) * uint64_t(image.Height());
    return int(sum / (n ? n : 1));
}

int Limit(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A search never needs more steps than this; it bounds the loop on any input.
constexpr int MaxConformSteps = 200;

} // namespace

// ---- Appliers ----

void ColorFilter(TDibGraphic& image, const TEditingState& st, const TDibGraphic* source,
                 TRowProgress* progress) {
    ApplyTablesToImage(image, st.LUT_B, st.LUT_G, st.LUT_R, source, progress);
}

void ColorFilterBitmap(TDibGraphic& bitmap, const TEditingState& st) {
    ColorFilter(bitmap, st);
}

// Mirrors each table around the middle: with T[v] = v / 2, nb[255] = 255 − T[0] = 255 and nb[0] =
// 255 − T[255] = 128.
void NegColorFilter(TDibGraphic& image, const TEditingState& st, const TDibGraphic* source,
                    TRowProgress* progress) {
    uint8_t nb[256], ng[256], nr[256];
    for (int v = 0; v < 256; ++v) {
        nb[v] = uint8_t(255 - st.LUT_B[255 - v]);
        ng[v] = uint8_t(255 - st.LUT_G[255 - v]);
        nr[v] = uint8_t(255 - st.LUT_R[255 - v]);
    }
    ApplyTablesToImage(image, nb, ng, nr, source, progress);
}

// Lightness is scaled to a 0..255 index, looked up, and scaled back, so its resolution is limited
// to 256 steps.
void LuminanceFilter(TDibGraphic& image, const TEditingState& st) {
    const uint8_t* g = st.LUT_G;
    ForEachPixel(image, [g](uint8_t* p) {
        const THls c = PixelToHls(p);
        // std::min keeps the table index within 255 even if the lightness exceeds HlsScale.
        const int l = g[std::min(255, c.L * 255 / HlsScale)] * HlsScale / 255;
        HlsToPixel(c.H, l, c.S, p);
    });
}

void SaturationFilter(TDibGraphic& image, const TEditingState& st) {
    const uint8_t* g = st.LUT_G;
    const uint8_t* b = st.LUT_B;
    ForEachPixel(image, [g, b](uint8_t* p) {
        const THls c = PixelToHls(p);
        const int s = std::min(255, c.S * 255 / HlsScale);
        // Saturation goes through green first and then blue; GammaSaturation puts the stretch in
        // green and the gamma in blue.
        HlsToPixel(c.H, c.L, b[g[s]] * HlsScale / 255, p);
    });
}

void BalanceGammaFilter(TDibGraphic& image, const TEditingState& st) {
    const uint8_t* g = st.LUT_G;
    ForEachPixel(image, [g](uint8_t* p) {
        // y ranges from 0 to 254 (76 + 153 + 25 at most), so a black pixel takes g[v] in full and
        // a white one keeps almost all of v.
        const int y = p[2] * 3 / 10 + p[1] * 6 / 10 + p[0] / 10;
        for (int c = 0; c < 3; ++c) {
            const int v = p[c];
            p[c] = Min255(y * v / 255 + g[v] * (255 - y) / 255);
        }
    });
}

void BalanceFilter(TDibGraphic& image, const TEditingState& st) {
    const uint16_t* w = st.WideLUT_R;
    ForEachPixel(image, [w](uint8_t* p) {
        // Each channel is looked up in the same wide red table; the values are then scaled so the
        // largest becomes 255, e.g. (100, 200, 400) gives (63, 127, 255).
        int e[3] = {w[p[0]], w[p[1]], w[p[2]]}; // blue, green, red
        const int m = std::max(e[0], std::max(e[1], e[2]));
        if (m > 0)
            for (int& v : e)
                v = std::min(255, v * 255 / m);
        const THls c = RgbToHls(e[2], e[1], e[0]);
        int r, g, b;
        HlsToRgb(c.H, c.L, c.S, r, g, b);
        const int trip[3] = {std::min(b, 255), std::min(g, 255), std::min(r, 255)};
        // The weight is the pixel's brightness: bright pixels take more of the HLS round-trip
        // colour trip, and dark ones keep more of their own value.
        const int y = std::min(255, p[2] * 3 / 10 + p[1] * 6 / 10 + p[0] / 10);
        for (int k = 0; k < 3; ++k)
            p[k] = Min255((255 - y) * p[k] / 255 + y * trip[k] / 255);
    });
}

// ---- Table operations ----

void GammaRGB(TDibGraphic& image, TEditingState& st, const TDibGraphic* source,
              TRowProgress* progress) {
    // The tables must be filled before ColorFilter reads them: V1 feeds red, V2 green and V3 blue.
    SetGammaLUT(st, st.V1, chRed);
    SetGammaLUT(st, st.V2, chGreen);
    SetGammaLUT(st, st.V3, chBlue);
    ColorFilter(image, st, source, progress);
}

void GammaSupress(TDibGraphic& image, TEditingState& st, const TDibGraphic* source,
                  TRowProgress* progress) {
    SetGammaLUT(st, st.V1, chRed);
    SetGammaLUT(st, st.V2, chGreen);
    SetGammaLUT(st, st.V3, chBlue);
    NegColorFilter(image, st, source, progress);
}

void GammaSaturation(TDibGraphic& image, TEditingState& st) {
    SetStretchLUT(st, 0, 255, chGreen);
    SetGammaLUT(st, st.V3, chBlue);
    SaturationFilter(image, st);
}

void BrightnessRGB(TDibGraphic& image, TEditingState& st) {
    SetBrightLUT(st, st.V1, chRed);
    SetBrightLUT(st, st.V2, chGreen);
    SetBrightLUT(st, st.V3, chBlue);
    ColorFilter(image, st);
}

void ShiftRGB(TDibGraphic& image, TEditingState& st) {
    SetShiftLUT(st, st.V1, chRed);
    SetShiftLUT(st, st.V2, chGreen);
    SetShiftLUT(st, st.V3, chBlue);
    ColorFilter(image, st);
}

void ContrastRGB(TDibGraphic& image, TEditingState& st) {
    SetContrastLUT(st, st.V1, chRed);
    SetContrastLUT(st, st.V2, chGreen);
    SetContrastLUT(st, st.V3, chBlue);
    ColorFilter(image, st);
}

void ParametricEQ(TDibGraphic& image, TEditingState& st, int ch) {
    ResetMaps(st);
    // Any negative ch applies the equalizer to channel indices 0, 1 and 2.
    if (ch < 0) {
        for (int c = 0; c < 3; ++c)
            SetEqLUT(st, st.V1, st.V2, c, st.V3);
    } else {
        SetEqLUT(st, st.V1, st.V2, ch, st.V3);
    }
    ColorFilter(image, st);
}

void TuneHLS(TDibGraphic& image, TEditingState& st) {
    // Shifts beyond twice the scale act like twice the scale.
    const int s =
        int(std::clamp((long long)st.V3 * HlsScale / 999, -2LL * HlsScale, 2LL * HlsScale));
    ColorTuneHLS(image, st.V1, st.V2, s);
}

void ZeroShiftStarts(const TDibGraphic& image, int starts[3]) {
    starts[0] = starts[1] = starts[2] = 0;
    if (!IsRgb24(image)) return;
    uint64_t counts[3][256] = {};
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            // Histogram rows are red, green, blue, in the same order as starts.
            ++counts[2][p[0]];
            ++counts[1][p[1]];
            ++counts[0][p[2]];
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            if (counts[c][i] > 48) {
                starts[c] = -i;
                break;
            }
}

// ---- White balance ----

void WhiteBalance(TDibGraphic& image, TEditingState& st, int v, const TWhiteColor& white) {
    auto level = [v](int w) {
        // Built in long long and clamped to ±100000; with v = 0, a white channel of 255 gives 0
        // and one of 0 gives 127.
        return int(std::clamp(((long long)v + 127) * (255 - w) / 255, -100000LL, 100000LL));
    };
    st.V1 = level(white.R);
    st.V2 = level(white.G);
    st.V3 = level(white.B);
    st.WhiteBalanceValue = v;
    // BrightnessRGB reads the V1..V3 just stored, so they must be written first.
    BrightnessRGB(image, st);
}

void AutoWhite(TDibGraphic& image, TEditingState& st, const TWhiteColor& white) {
    // A white channel of 255 gives a brightness of 0 (127 − 127), and one of 0 gives 127.
    SetBrightLUT(st, 127 - white.R / 2, chRed);
    SetBrightLUT(st, 127 - white.G / 2, chGreen);
    SetBrightLUT(st, 127 - white.B / 2, chBlue);
    ColorFilter(image, st);
}

void AutoBalance(TDibGraphic& image, TEditingState& st, const TWhiteColor& white) {
    SetBrightLUTex(st, 255 - white.R, chRed);
    SetBrightLUTex(st, 255 - white.G, chGreen);
    SetBrightLUTex(st, 255 - white.B, chBlue);
    BalanceFilter(image, st);
}

// ---- Fixed per-pixel operations ----

void Negative(TDibGraphic& image) {
    if (!IsRgb24(image)) return;
    // Only the 3 × width pixel bytes of each row are inverted; row padding is left as it is.
    const size_t n = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(255 - p[i]);
    }
}

void RgbMax(TDibGraphic& image) {
    ForEachPixel(image,
                 [](uint8_t* p) { p[0] = p[1] = p[2] = std::max(p[0], std::max(p[1], p[2])); });
}

void Posterize(TDibGraphic& image, TEditingState& st, int n) {
    // The level is stored in the state even if LowRes leaves a non-24-bit image unchanged.
    st.PosterizeLevel = n;
    LowRes(image, n);
}

void LowRes(TDibGraphic& image, int n) {
    static const uint8_t masks[] = {192, 224, 240, 248, 252};
    // The mask keeps the top n bits: n = 2 gives 192 (183 becomes 128) and n = 6 gives 252; any
    // other n keeps 7 bits. The mask is computed before the format check.
    const uint8_t mask = n >= 2 && n <= 6 ? masks[n - 2] : 254;
    if (!IsRgb24(image)) return;
    const size_t count = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (size_t i = 0; i < count; ++i)
            p[i] &= mask;
    }
}

void MultiplyRGB(TDibGraphic& image) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i * i / 255);
    ApplyTablesToImage(image, t, t, t);
}

void MultiplyLuminance(TDibGraphic& image) {
    ForEachPixel(image, [](uint8_t* p) {
        const THls c = PixelToHls(p);
        // Squares lightness on the HLS scale; std::min keeps the result within the scale.
        HlsToPixel(c.H, std::min(HlsScale, c.L * c.L / HlsScale), c.S, p);
    });
}

void UnWashMore(TDibGraphic& image) {
    ForEachPixel(image, [](uint8_t* p) {
        const THls c = PixelToHls(p);
        // The darkest channel, turned into a grey, sets the new lightness (squared); hue and
        // saturation come from the pixel, and the result is averaged with the original, rounding
        // down.
        const int m = std::min(p[0], std::min(p[1], p[2]));
        const int lm = RgbToHls(m, m, m).L;
        const int l = std::min(HlsScale, lm * lm / HlsScale);
        uint8_t fresh[3];
        HlsToPixel(c.H, l, c.S, fresh);
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t((p[k] + fresh[k]) / 2);
    });
}

void ZeroMap(TDibGraphic& image, TEditingState& st) {
    if (!IsRgb24(image)) return;
    bool used[3][256] = {};
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            used[2][p[0]] = true;
            used[1][p[1]] = true;
            used[0][p[2]] = true;
        }
    }
    // Each level maps to the number of used levels below it: if red uses only 10, 50 and 200, then
    // t[10] = 0, t[50] = 1 and t[200] = 2. The state's tables are overwritten.
    for (int c = 0; c < 3; ++c) {
        uint8_t* t = st.Lut(c);
        int below = 0;
        for (int i = 0; i < 256; ++i) {
            t[i] = uint8_t(below);
            if (used[c][i]) ++below;
        }
    }
    ColorFilter(image, st);
}

void MaskRGB(TDibGraphic& image, int r, int g, int b, bool background) {
    const uint8_t hit = background ? 0 : 255;
    const uint8_t miss = background ? 255 : 0;
    ForEachPixel(image, [=](uint8_t* p) {
        // Only an exact match of all three channels counts as a hit; there is no tolerance.
        const uint8_t v = (p[2] == r && p[1] == g && p[0] == b) ? hit : miss;
        p[0] = p[1] = p[2] = v;
    });
}

void ColorTuneHLS(TDibGraphic& image, int hueShift, int lightnessShift, int saturationShift) {
    ForEachPixel(image, [=](uint8_t* p) {
        const THls c = PixelToHls(p);
        // Any shift is accepted: the hue wraps as often as needed (3600 and 0
        // convert alike).
        int h = (c.H + hueShift % HlsScale) % HlsScale;
        if (h < 0) h += HlsScale;
        const int l = int(std::clamp<long long>((long long)c.L + lightnessShift, 0, HlsScale));
        const int s = int(std::clamp<long long>((long long)c.S + saturationShift, 0, HlsScale));
        HlsToPixel(h, l, s, p);
    });
}

// ---- Compositing buffer ----

void Duplicate(const TDibGraphic& image, TEditingState& st) {
    auto copy = std::make_unique<TDibGraphic>();
    copy->Assign(&image);
    // 4- and 8-bit images are widened to 24 bits; other depths are stored as they are. Moving the
    // copy into st.Buffer replaces any earlier buffer.
    if (copy->BitCount() == 4 || copy->BitCount() == 8) ForceRGB24(*copy);
    st.Buffer = std::move(copy);
}

// Exchanges contents through a temporary copy of the image; an empty or missing buffer changes
// nothing.
bool Swap(TDibGraphic& image, TEditingState& st) {
    if (!st.Buffer || st.Buffer->Empty()) return false;
    auto previous = std::make_unique<TDibGraphic>();
    previous->Assign(&image);
    image.Assign(st.Buffer.get());
    st.Buffer = std::move(previous);
    return true;
}

bool CombineWithBuffer(TDibGraphic& image, const TEditingState& st, TCombineMode mode) {
    if (!st.BufferMatches(image)) return false;
    const TDibGraphic& buffer = *st.Buffer;
    const size_t n = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* a = buffer.ScanLine(y);
        uint8_t* b = image.ScanLine(y);
        // Row padding is never touched; a mode outside these five leaves every row unchanged while
        // still returning true.
        switch (mode) {
        case cmMultiply:
            for (size_t i = 0; i < n; ++i)
                b[i] = uint8_t(a[i] * b[i] / 255);
            break;
        case cmMinimum:
            for (size_t i = 0; i < n; ++i)
                b[i] = std::min(a[i], b[i]);
            break;
        case cmMaximum:
            for (size_t i = 0; i < n; ++i)
                b[i] = std::max(a[i], b[i]);
            break;
        case cmDifference:
            for (size_t i = 0; i < n; ++i)
                b[i] = uint8_t(Limit(127 + b[i] - a[i], 0, 255));
            break;
        case cmSubtract:
            for (size_t i = 0; i < n; ++i)
                b[i] = uint8_t(b[i] > a[i] ? b[i] - a[i] : 0);
            break;
        }
    }
    return true;
}

bool MeasureDifference(const TDibGraphic& image, const TEditingState& st, uint64_t& sumOfSquares) {
    sumOfSquares = 0;
    if (!st.BufferMatches(image)) return false;
    const size_t n = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* a = st.Buffer->ScanLine(y);
        const uint8_t* b = image.ScanLine(y);
        uint64_t row = 0;
        for (size_t i = 0; i < n; ++i) {
            const int d = int(a[i]) - int(b[i]);
            // d × d is at most 65025, so it fits the uint32 cast; rows are summed in 64 bits.
            row += uint32_t(d * d);
        }
        sumOfSquares += row;
    }
    return true;
}

// ---- Gamma ----

void DoGamma(TDibGraphic& image, TEditingState& st, int gamma) {
    // Images below 3 bits per pixel (1-bit) are left alone.
    if (image.Empty() || image.BitCount() < 3) return;
    ForceRGB24(image);
    for (int c = 0; c < 3; ++c)
        SetGammaLUT(st, gamma, c);
    ColorFilterBitmap(image, st);
}

void DoConformGammaRGB(TDibGraphic& image, TEditingState& st) {
    if (!IsRgb24(image)) return;
    // Targets are limited to 1..255, so a V value of 0 or 300 becomes 1 or 255.
    const int targets[3] = {Limit(st.V1, 1, 255), Limit(st.V2, 1, 255), Limit(st.V3, 1, 255)};
    TDibGraphic original;
    original.Assign(&image);
    int means[3];
    ChannelMeans(image, means);
    int gammas[3];
    bool settled[3] = {false, false, false};
    for (int c = 0; c < 3; ++c)
        gammas[c] = means[c] < targets[c] ? 150 : 75;
    for (int step = 0;; ++step) {
        for (int c = 0; c < 3; ++c)
            SetGammaLUT(st, gammas[c], c);
        ColorFilterBitmap(image, st);
        ChannelMeans(image, means);
        for (int c = 0; c < 3; ++c) {
            if (settled[c]) continue;
            // A channel settles within 2 of its target, or once its gamma leaves 26..249; its
            // gamma then stays fixed for later steps. For example 75 shrinking goes 57, 43, 33,
            // 25, then settles.
            if (std::abs(means[c] - targets[c]) < 3 || gammas[c] < 26 || gammas[c] > 249)
                settled[c] = true;
            else if (means[c] > targets[c])
                gammas[c] -= gammas[c] / 4;
            else
                gammas[c] += gammas[c] / 4;
        }
        // The loop stops after at most 201 passes. The last filtered result stays in the image,
        // because the original is restored only before another pass.
        if ((settled[0] && settled[1] && settled[2]) || step >= MaxConformSteps) break;
        // Each pass filters the original rather than the previous result, so the gammas do not
        // compound.
        std::memcpy(image.Bits(), original.Bits(), image.ImageSize());
    }
}

void DoConformGamma(TDibGraphic& image, TEditingState& st) {
    if (!IsRgb24(image)) return;
    const int target = Limit(st.V1, 1, 255);
    TDibGraphic original;
    original.Assign(&image);
    int gamma = MeanLightness(image) < target ? 150 : 75;
    for (int step = 0;; ++step) {
        SetGammaLUT(st, gamma, chGreen);
        BalanceGammaFilter(image, st);
        const int mean = MeanLightness(image);
        // Checks the same rules as the RGB search, but on a single lightness mean; the step bound
        // is part of the same test.
        if (std::abs(mean - target) < 3 || gamma < 26 || gamma >= 250 || step >= MaxConformSteps)
            break;
        gamma = mean > target ? gamma - gamma / 4 : gamma + gamma / 4;
        std::memcpy(image.Bits(), original.Bits(), image.ImageSize());
    }
}

} // namespace lumora
