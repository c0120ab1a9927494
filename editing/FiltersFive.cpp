/*
 * Implements the 5×5 filters. Each pass keeps copies of five rows in a ring, slides them down the
 * image and writes only the centre row, so every result comes from values from before the pass.
 * MeanRow finds per-channel 5×5 means with vertical column sums followed by horizontal sums, and
 * ForEachMeanRow and ForEachMeanPixel hand each pixel's P and M to per-pixel lambdas. With SSE2,
 * the loops work on five pixels or 16 bytes at a time and replace division with a multiply-high
 * and a shift. Otherwise scalar loops compute the same integers. Descreen unrolls its fixed
 * kernels at compile time.
 */
#include "editing/FiltersFive.h"

#include "editing/FilterRows.h"
#include "editing/Hls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora {

using filters::Clamp255;
using filters::IsRgb24;
using filters::TRowRing;

namespace {

// Output rows 2 .. height − 4 from the copied rows r .. r + 4; rowFn(out,
// rows, y) writes pixels 2 .. width − 3 of out (image row y).
template <typename RowFn> void ForEachFiveRow(TDibGraphic& image, RowFn rowFn) {
    const int width = image.Width(), height = image.Height();
    // Six rows and five columns are the least that yield an output pixel: height 6 gives only row
    // 2, and width 5 gives only pixel 2.
    if (height < 6 || width < 5) return;
    const int rowBytes = 3 * width;
    // Rows 0..3 are loaded up front, so each pass needs only one new row to hold the window r .. r
    // + 4.
    TRowRing ring(5, rowBytes, 0);
    for (int y = 0; y < 4; ++y)
        ring.Load(image, y);
    const uint8_t* rows[5];
    // The last pass, r = height − 6, loads row height − 2 and writes row height − 4; row height −
    // 1 is never read.
    for (int r = 0; r < height - 5; ++r) {
        // Row r + 4 takes the slot of row r − 1, which no later window needs, and the write into
        // image row r + 2 leaves its ring copy unchanged for the next windows.
        ring.Load(image, r + 4);
        for (int k = 0; k < 5; ++k)
            rows[k] = ring.Row(r + k);
        rowFn(image.ScanLine(r + 2), rows, r + 2);
    }
}

// The SIMD code takes mulhi(s, multiplier) >> shift as s div 25 for sums up to 6375, the largest
// 25-byte sum.
constexpr filters::TMagicDivision Div25 = filters::FindMagicDivision(25, 25 * 255);
static_assert(Div25.shift >= 0);

// Per-channel 5×5 means (sum of 25 bytes div 25) of the bytes of pixels
// 2 .. width − 3: mean[p] for p in [6, rowBytes − 6). col is scratch of
// rowBytes + 16 entries, mean has rowBytes + 16 bytes.
void MeanRow(const uint8_t* const* rows, int rowBytes, uint16_t* col, uint8_t* mean) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto load8 = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    auto load16 = [](const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // Row copies have 32 bytes of slack: the last group may run past the row.
    for (int q = 0; q < rowBytes + 8; q += 8) {
        // col[q] is the five rows' sum at byte q, at most 1275. The groups run up to rowBytes + 7
        // so the horizontal pass can read col[p + 6 .. p + 13] for its last p.
        __m128i s =
            _mm_add_epi16(_mm_add_epi16(load8(rows[0] + q), load8(rows[1] + q)),
                          _mm_add_epi16(_mm_add_epi16(load8(rows[2] + q), load8(rows[3] + q)),
                                        load8(rows[4] + q)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(col + q), s);
    }
    const __m128i multiplier = _mm_set1_epi16(int16_t(Div25.multiplier));
    for (int p = 6; p < rowBytes - 6; p += 8) {
        // Offsets ±3 and ±6 reach the same channel one and two pixels away. The sum fits an
        // unsigned 16-bit lane, and bytes stored past rowBytes − 6 are not valid means.
        __m128i s = _mm_add_epi16(_mm_add_epi16(load16(col + p - 6), load16(col + p - 3)),
                                  _mm_add_epi16(_mm_add_epi16(load16(col + p), load16(col + p + 3)),
                                                load16(col + p + 6)));
        __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(s, multiplier), Div25.shift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mean + p), _mm_packus_epi16(q, q));
    }
#else
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (int q = 0; q < rowBytes; ++q)
        col[q] = uint16_t(r0[q] + r1[q] + r2[q] + r3[q] + r4[q]);
    // Example: all 25 bytes at 100 give col 500 each, then 2500 / 25 = 100.
    for (int p = 6; p < rowBytes - 6; ++p)
        mean[p] = uint8_t((col[p - 6] + col[p - 3] + col[p] + col[p + 3] + col[p + 6]) / 25);
#endif
}

// Lightness by max + min of a pixel (0..510).
struct TLightTable {
    int16_t l[511];
    constexpr TLightTable() : l() {
        for (int s = 0; s <= 510; ++s)
            l[s] = int16_t((s * 3600 + 255) / 510);
    }
};
constexpr TLightTable LightTable;

inline int PixelLightness(const uint8_t* bgr) {
    const int mx = std::max(bgr[0], std::max(bgr[1], bgr[2]));
    const int mn = std::min(bgr[0], std::min(bgr[1], bgr[2]));
    // mx + mn lies in 0..510, which is the table's full index range.
    return LightTable.l[mx + mn];
}

// Runs rowFn(out, P row, M row, y) for every output row of the frame; the
// P and M rows hold the pixel bytes before the change and the 5×5 means
// (valid for bytes [6, 3 × width − 6), with slack behind).
template <typename RowFn> void ForEachMeanRow(TDibGraphic& image, RowFn rowFn) {
    const int rowBytes = 3 * image.Width();
    // Both buffers are allocated once per image and reused for every row; the 16 extra entries
    // cover MeanRow's vector overrun.
    std::vector<uint16_t> col(static_cast<size_t>(rowBytes) + 16);
    std::vector<uint8_t> mean(static_cast<size_t>(rowBytes) + 16);
    ForEachFiveRow(image, [&](uint8_t* out, const uint8_t* const* rows, int y) {
        MeanRow(rows, rowBytes, col.data(), mean.data());
        // rows[2] is the copy of the output row, so it carries P.
        rowFn(out, rows[2], mean.data(), y);
    });
}

// Runs pixelFn(out pixel, P, M, x, y) for every pixel of the frame.
template <typename PixelFn> void ForEachMeanPixel(TDibGraphic& image, PixelFn pixelFn) {
    const int rowBytes = 3 * image.Width();
    ForEachMeanRow(image, [&](uint8_t* out, const uint8_t* src, const uint8_t* mean, int y) {
        // p runs 6, 9, … below rowBytes − 6, which gives x = 2 .. width − 3.
        for (int p = 6; p < rowBytes - 6; p += 3)
            pixelFn(out + p, src + p, mean + p, p / 3, y);
    });
}

#if defined(__SSE2__)

// Five pixels (15 bytes) at a time. The lightness ((max + min) × 3600 + 255)
// div 510 equals (120 × (max + min) + 8) div 17, which fits 16-bit lanes.
constexpr bool LightnessIn16Bits() {
    // 3600 / 510 reduces to 120 / 17, and 255 / 30 rounds down to 8. The loop confirms the two
    // forms agree for every s, and the largest numerator, 120 × 510 + 8 = 61208, fits an unsigned
    // 16-bit lane.
    for (int s = 0; s <= 510; ++s)
        if ((s * 3600 + 255) / 510 != (120 * s + 8) / 17) return false;
    return true;
}
static_assert(LightnessIn16Bits());
constexpr filters::TMagicDivision Div17 = filters::FindMagicDivision(17, 120 * 510 + 8);
// The numerator bound 255 × 255 is |M − P| times effect, which is why the SIMD Clean path requires
// effect in 0..255.
constexpr filters::TMagicDivision Div255 = filters::FindMagicDivision(255, 255 * 255);
static_assert(Div17.shift >= 0 && Div255.shift >= 0);

// Lightness of the pixels starting at bytes 0, 3, 6, 9, 12 of v, in the
// 16-bit lanes of lo (bytes 0..7) and hi (bytes 8..15).
inline void Lightness5(__m128i v, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    // Byte i gets the max (or min) of bytes i..i + 2, which is a pixel's value only at the starts
    // 0, 3, 6, 9, 12. The other bytes are discarded later by PixelStarts.
    const __m128i mx = _mm_max_epu8(_mm_max_epu8(v, _mm_srli_si128(v, 1)), _mm_srli_si128(v, 2));
    const __m128i mn = _mm_min_epu8(_mm_min_epu8(v, _mm_srli_si128(v, 1)), _mm_srli_si128(v, 2));
    const __m128i k120 = _mm_set1_epi16(120), k8 = _mm_set1_epi16(8);
    const __m128i magic = _mm_set1_epi16(int16_t(Div17.multiplier));
    auto light = [&](__m128i s) {
        return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(s, k120), k8), magic),
                              Div17.shift);
    };
    // lo lanes 0, 3, 6 hold pixels 0–2; hi lanes 1 and 4 hold the pixels at bytes 9 and 12.
    lo = light(_mm_add_epi16(_mm_unpacklo_epi8(mx, zero), _mm_unpacklo_epi8(mn, zero)));
    hi = light(_mm_add_epi16(_mm_unpackhi_epi8(mx, zero), _mm_unpackhi_epi8(mn, zero)));
}

// |L(P) − L(M)| for the five pixels at p and q, as 16-bit lanes.
inline void LightnessGap5(const uint8_t* p, const uint8_t* m, __m128i& lo, __m128i& hi) {
    __m128i plo, phi, mlo, mhi;
    Lightness5(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), plo, phi);
    Lightness5(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)), mlo, mhi);
    // One of the two saturating differences is always zero, so OR gives the absolute difference.
    lo = _mm_or_si128(_mm_subs_epu16(plo, mlo), _mm_subs_epu16(mlo, plo));
    hi = _mm_or_si128(_mm_subs_epu16(phi, mhi), _mm_subs_epu16(mhi, phi));
}

// Byte mask of the pixel starts 0, 3, 6, 9, 12 where a 16-bit lane condition holds.
inline __m128i PixelStarts(__m128i lo, __m128i hi) {
    const __m128i starts = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    // Comparison lanes are 0 or −1 and pack to 0 or −1 bytes. Byte i comes from lo lane i or hi
    // lane i − 8, so bytes 9 and 12 match hi lanes 1 and 4.
    return _mm_and_si128(_mm_packs_epi16(lo, hi), starts);
}

#endif

} // namespace

void SharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect) {
    if (!IsRgb24(image)) return;
    // (m − p) × effect div 255 for every difference −255..255.
    int step[511];
    for (int d = -255; d <= 255; ++d)
        step[d + 255] = d * effect / 255;
    auto pixel = [&](uint8_t* out, const uint8_t* p, const uint8_t* m) {
        if (std::abs(PixelLightness(p) - PixelLightness(m)) < threshold)
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(Clamp255(p[c] + step[m[c] - p[c] + 255]));
    };
    const int width = image.Width();
#if defined(__SSE2__)
    if (effect >= 0 && effect <= 255) {
        // The gap lies in 0..3600, so clamping keeps the comparison result unchanged while fitting
        // a signed 16-bit lane: 0 selects nothing, and 3601 selects every pixel.
        const __m128i limit = _mm_set1_epi16(int16_t(std::clamp(threshold, 0, 3601)));
        const __m128i e = _mm_set1_epi16(int16_t(effect));
        const __m128i magic = _mm_set1_epi16(int16_t(Div255.multiplier));
        const __m128i zero = _mm_setzero_si128();
        // p + (m − p) × e div 255 on eight 16-bit lanes, truncating towards zero.
        auto blend = [&](__m128i p16, __m128i m16) {
            const __m128i diff = _mm_sub_epi16(m16, p16);
            const __m128i sign = _mm_srai_epi16(diff, 15);
            // Working on |diff| and restoring the sign afterwards gives the same truncation
            // towards zero as the step table.
            const __m128i mag = _mm_sub_epi16(_mm_xor_si128(diff, sign), sign);
            const __m128i q =
                _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(mag, e), magic), Div255.shift);
            return _mm_add_epi16(p16, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
        };
        ForEachMeanRow(image, [&](uint8_t* out, const uint8_t* src, const uint8_t* mean, int) {
            int x = 2;
            // Blocks of five pixels that lie wholly inside the frame; each
            // writes 16 bytes, the last one an unchanged copy of the next
            // pixel's first byte.
            for (; x + 5 <= width - 2; x += 5) {
                const uint8_t* p = src + 3 * x;
                const uint8_t* m = mean + 3 * x;
                __m128i lo, hi;
                LightnessGap5(p, m, lo, hi);
                __m128i take = PixelStarts(_mm_cmplt_epi16(lo, limit), _mm_cmplt_epi16(hi, limit));
                // Shifting the start mask up one and two bytes spreads each selected pixel over
                // its three channel bytes. Byte 15 is never set.
                take = _mm_or_si128(take,
                                    _mm_or_si128(_mm_slli_si128(take, 1), _mm_slli_si128(take, 2)));
                const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
                const __m128i changed = _mm_packus_epi16(
                    blend(_mm_unpacklo_epi8(pv, zero), _mm_unpacklo_epi8(mv, zero)),
                    blend(_mm_unpackhi_epi8(pv, zero), _mm_unpackhi_epi8(mv, zero)));
                // Selected pixels take the blend and the rest take their source bytes, which equal
                // what out already holds.
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + 3 * x),
                    _mm_or_si128(_mm_and_si128(take, changed), _mm_andnot_si128(take, pv)));
            }
            // Up to four remaining pixels go through the scalar lambda.
            for (; x <= width - 3; ++x)
                pixel(out + 3 * x, src + 3 * x, mean + 3 * x);
        });
        return;
    }
#endif
    (void)width;
    // Reached without SSE2, or when effect is outside 0..255 and the 16-bit product could
    // overflow.
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const uint8_t* m, int, int) {
        pixel(out, p, m);
    });
}

void UnSharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect) {
    if (!IsRgb24(image)) return;
    auto pixel = [&](uint8_t* out, const uint8_t* p, const uint8_t* m) {
        const int lp = PixelLightness(p), lm = PixelLightness(m);
        const int d = std::abs(lp - lm);
        if (d <= threshold) return;
        // Example: lp 1000, lm 1200 and effect 128 give d = 200, step = 51200 / 255 = 200, and
        // lightness falls to 800.
        const int step = effect * 2 * d / 255;
        const int l = lp <= lm ? std::max(0, lp - step) : std::min(HlsScale, lp + step);
        const THls hls = PixelToHls(p);
        HlsToPixel(hls.H, l, hls.S, out);
    };
#if defined(__SSE2__)
    const int width = image.Width();
    // Clamping to −1..3600 keeps the comparison result: −1 selects every pixel and 3600 selects
    // none.
    const __m128i limit = _mm_set1_epi16(int16_t(std::clamp(threshold, -1, 3600)));
    ForEachMeanRow(image, [&](uint8_t* out, const uint8_t* src, const uint8_t* mean, int) {
        int x = 2;
        // Five pixels at a time: only those past the threshold need the
        // colour-space round trip.
        for (; x + 5 <= width - 2; x += 5) {
            __m128i lo, hi;
            LightnessGap5(src + 3 * x, mean + 3 * x, lo, hi);
            int bits = _mm_movemask_epi8(
                PixelStarts(_mm_cmpgt_epi16(lo, limit), _mm_cmpgt_epi16(hi, limit)));
            // Pixel starts sit at mask bits 0, 3, 6, 9, 12. Shifting by 3 steps to the next pixel,
            // and the loop stops once no selected pixel is left. Pixels that are not selected keep
            // their values in out.
            for (int k = 0; bits; ++k, bits >>= 3)
                if (bits & 1) pixel(out + 3 * (x + k), src + 3 * (x + k), mean + 3 * (x + k));
        }
        for (; x <= width - 3; ++x)
            pixel(out + 3 * x, src + 3 * x, mean + 3 * x);
    });
#else
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const uint8_t* m, int, int) {
        pixel(out, p, m);
    });
#endif
}

void DoMaskEdges(TDibGraphic& image, int threshold, int effect, const TDibGraphic* blend) {
    if (!IsRgb24(image) || !blend || !IsRgb24(*blend) || blend->Width() != image.Width() ||
        blend->Height() != image.Height())
        return;
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const uint8_t* m, int x, int y) {
        // blend is read directly at (x, y), not from a row copy.
        if (std::abs(PixelLightness(p) - PixelLightness(m)) >= threshold) return;
        const uint8_t* b = blend->ScanLine(y) + 3 * x;
        // Each term truncates separately: p 200, b 100 and effect 128 give 25400 / 255 = 99 plus
        // 12800 / 255 = 50, so 149.
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t(Clamp255(p[c] * (255 - effect) / 255 + b[c] * effect / 255));
    });
}

void AirBrush(TDibGraphic& image, int32_t v1, int32_t v2, int32_t v3) {
    if (!IsRgb24(image)) return;
    TDibGraphic smooth;
    smooth.Assign(&image);
    ForEachMeanPixel(smooth, [&](uint8_t* out, const uint8_t* p, const uint8_t* m, int, int) {
        // Pixels of smooth outside the frame are not written, so in the copy loop below, border
        // pixels take their own values from smooth.
        if (std::abs(PixelLightness(p) - PixelLightness(m)) < 255) std::memcpy(out, m, 3);
    });
    // Each half reads as unsigned 0..65535. Example: AirBrushBand(1800, 200) gives h0 = 1800 and
    // dh = 200, which selects hues strictly between 1600 and 2000.
    const int h0 = int(uint32_t(v1) & 0xFFFF), dh = int(uint32_t(v1) >> 16);
    const int l0 = int(uint32_t(v2) & 0xFFFF), dl = int(uint32_t(v2) >> 16);
    const int s0 = int(uint32_t(v3) & 0xFFFF), ds = int(uint32_t(v3) >> 16);
    const int width = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        const uint8_t* smoothRow = smooth.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* px = row + 3 * x;
            // Rows are stored blue, green, red, so px[2] is passed as red. Masking with 240 drops
            // each channel's low four bits before the HLS test.
            const THls hls = RgbToHls(px[2] & 240, px[1] & 240, px[0] & 240);
            // All bounds are strict, so a band width of 0 selects no pixel.
            if (h0 - dh < hls.H && hls.H < h0 + dh && l0 - dl < hls.L && hls.L < l0 + dl &&
                s0 - ds < hls.S && hls.S < s0 + ds)
                std::memcpy(px, smoothRow + 3 * x, 3);
        }
    }
}

namespace {

struct TDescreenKernel {
    uint8_t w[5][5]; // [row][column], top-left first
    int divisor;
};

// Each kernel's weights add up to its divisor (21, 31, 31), so the largest sum, 255 × divisor,
// divides to 255.
constexpr TDescreenKernel DescreenKernels[3] = {
    {{{0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 2, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}}, 21},
    {{{1, 1, 1, 1, 1}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 1, 2, 1, 1}, {1, 1, 1, 1, 1}}, 31},
    {{{1, 1, 2, 1, 1}, {1, 3, 0, 1, 1}, {2, 0, 3, 0, 2}, {1, 3, 0, 1, 1}, {1, 1, 2, 1, 1}}, 31},
};

#if defined(__SSE2__)
template <int Mode, int Dy, int Dx>
inline void DescreenTap(const uint8_t* const* rows, int p, __m128i& lo, __m128i& hi) {
    constexpr int w = DescreenKernels[Mode].w[Dy][Dx];
    // Zero weights emit no load and weight 1 skips the multiply. Sums reach at most 31 × 255 =
    // 7905, which fits a 16-bit lane.
    if constexpr (w != 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[Dy] + p + 3 * (Dx - 2)));
        __m128i vl = _mm_unpacklo_epi8(v, zero), vh = _mm_unpackhi_epi8(v, zero);
        if constexpr (w != 1) {
            vl = _mm_mullo_epi16(vl, _mm_set1_epi16(w));
            vh = _mm_mullo_epi16(vh, _mm_set1_epi16(w));
        }
        lo = _mm_add_epi16(lo, vl);
        hi = _mm_add_epi16(hi, vh);
    }
}

// The fold runs over I = 0..24, giving row I / 5 and column I % 5, so every cell is visited in
// row-major order.
template <int Mode, int... I>
inline void DescreenTaps(const uint8_t* const* rows, int p, __m128i& lo, __m128i& hi,
                         std::integer_sequence<int, I...>) {
    (DescreenTap<Mode, I / 5, I % 5>(rows, p, lo, hi), ...);
}
#endif

template <int Mode> void DeScreenMode(TDibGraphic& image) {
    constexpr TDescreenKernel k = DescreenKernels[Mode];
    const int rowBytes = 3 * image.Width();
#if defined(__SSE2__)
    // The numerator bound divisor × 255 is the largest weighted sum, since the weights add up to
    // the divisor.
    constexpr filters::TMagicDivision div = filters::FindMagicDivision(k.divisor, k.divisor * 255);
    static_assert(div.shift >= 0);
    const __m128i multiplier = _mm_set1_epi16(int16_t(div.multiplier));
    auto chunk = [&](const uint8_t* const* rows, int p) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        DescreenTaps<Mode>(rows, p, lo, hi, std::make_integer_sequence<int, 25>{});
        lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, multiplier), div.shift);
        hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, multiplier), div.shift);
        return _mm_packus_epi16(lo, hi);
    };
    ForEachFiveRow(image, [&](uint8_t* out, const uint8_t* const* rows, int) {
        const int from = 6, end = rowBytes - 6;
        auto store = [](uint8_t* q, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
        };
        // Rows with at least 16 frame bytes use whole 16-byte stores inside the frame.
        if (end - from >= 16) {
            int p = from;
            for (; p + 16 <= end; p += 16)
                store(out + p, chunk(rows, p));
            // The overlapping last block recomputes bytes from the same row copies.
            if (p < end) store(out + end - 16, chunk(rows, end - 16));
        } else if (end > from) {
            // Narrow rows (width 9 or less) go through tmp, so that only the end − from frame
            // bytes reach out. Example: width 8 gives 12 bytes, pixels 2..5.
            alignas(16) uint8_t tmp[16];
            store(tmp, chunk(rows, from));
            std::memcpy(out + from, tmp, size_t(end - from));
        }
    });
#else
    std::vector<uint16_t> acc(static_cast<size_t>(rowBytes));
    ForEachFiveRow(image, [&](uint8_t* out, const uint8_t* const* rows, int) {
        // acc is reused for every row, so it is cleared before the five rows are accumulated.
        std::fill(acc.begin(), acc.end(), uint16_t(0));
        for (int dy = 0; dy < 5; ++dy) {
            const uint8_t* r = rows[dy];
            for (int p = 6; p < rowBytes - 6; ++p)
                acc[p] =
                    uint16_t(acc[p] + k.w[dy][0] * r[p - 6] + k.w[dy][1] * r[p - 3] +
                             k.w[dy][2] * r[p] + k.w[dy][3] * r[p + 3] + k.w[dy][4] * r[p + 6]);
        }
        // The weights add up to the divisor, so the quotient never passes 255.
        for (int p = 6; p < rowBytes - 6; ++p)
            out[p] = uint8_t(acc[p] / k.divisor);
    });
#endif
}

} // namespace

void DeScreen5x5(TDibGraphic& image, int mode) {
    if (!IsRgb24(image)) return;
    // Any mode other than 0 or 1, negative values included, selects kernel 2.
    if (mode == 0)
        DeScreenMode<0>(image);
    else if (mode == 1)
        DeScreenMode<1>(image);
    else
        DeScreenMode<2>(image);
}

} // namespace lumora
