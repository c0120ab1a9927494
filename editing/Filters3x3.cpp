/*
 * Filters 24-bit pictures with 3×3 kernels: the named filters build a kernel from a strength,
 * divide by its weight sum and pass it to Spatial3x3. Spatial3x3 works out how large the kernel's
 * sums can get. Sums that fit 16 bits take an SSE2 path that divides with a checked float
 * reciprocal; wider sums, and builds without SSE2, use plain int arithmetic. Every pass goes
 * through ForEachOutputRow3, which reads copies of three source rows, so the picture can be
 * overwritten in place. GaussianBlur3x3 uses the same row driver to replace bytes that stray too
 * far from their neighbourhood's mean.
 */
#include "editing/Filters3x3.h"

#include "editing/FilterRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora {

using filters::Clamp255;
using filters::IsRgb24;
using filters::TRowRing;

// The named filters divide by this sum, so a flat area of value v comes out as v again.
int TKernel3x3::Sum() const {
    int s = 0;
    for (int16_t w : k)
        s += w;
    return s;
}

// IsSymmetric recognises kernels built this way, and the vector path can then add like pixels
// before multiplying.
TKernel3x3 SymmetricKernel(int corner, int edge, int centre) {
    TKernel3x3 kernel;
    // Column-major: 0 2 6 8 are corners, 1 3 5 7 edges, 4 the centre.
    for (int i : {0, 2, 6, 8})
        kernel.k[i] = int16_t(corner);
    for (int i : {1, 3, 5, 7})
        kernel.k[i] = int16_t(edge);
    kernel.k[4] = int16_t(centre);
    return kernel;
}

// The centre 17 − n against eight −1 weights sums to 9 − n: n = 1 gives centre 16 and sum 8, n = 8
// gives centre 9 and sum 1.
TKernel3x3 MeanRemovalKernel(int n) {
    n = std::clamp(n, 1, 8);
    return SymmetricKernel(-1, -1, 17 - n);
}

// The four edges at −1 and the centre at 9 − n sum to 5 − n, so n = 4 divides by 1.
TKernel3x3 HighPassMediumKernel(int n) {
    n = std::clamp(n, 1, 4);
    return SymmetricKernel(0, -1, 9 - n);
}

// Sum 4 − 8 + 9 − n = 5 − n, the same divisors as the medium kernel.
TKernel3x3 HighPassLightKernel(int n) {
    n = std::clamp(n, 1, 4);
    return SymmetricKernel(1, -2, 9 - n);
}

TKernel3x3 SoftenKernel(int n) {
    n = std::clamp(n, 1, 10);
    // For n 1..7 the corners are 1, the edges 2 and the centre shrinks, so the sum is 12 + centre
    // (44 for n = 1, 15 for n = 7); n 8..10 switch to near-flat weights summing to 120, 120 and
    // 123.
    static const int centres[7] = {32, 16, 8, 6, 5, 4, 3};
    if (n <= 7) return SymmetricKernel(1, 2, centres[n - 1]);
    if (n == 8) return SymmetricKernel(10, 15, 20);
    if (n == 9) return SymmetricKernel(12, 14, 16);
    return SymmetricKernel(13, 14, 15);
}

// d is the largest of 12..2 with 25 × d ≤ a (1 if none); c is the smallest value from d² up with c
// × 100 div 4d ≥ a. For a = 60: d = 2, c = 4 gives 50 < 60 and c = 5 gives 62, so the weights are
// 1, 2, 5 with sum 17. For a = 0 all weights are 1.
TKernel3x3 DeFocusKernel(int a) {
    a = std::clamp(a, 0, 254);
    int d = 1;
    for (int cand = 12; cand >= 2; --cand) {
        if (25 * cand <= a) {
            d = cand;
            break;
        }
    }
    int c = d * d;
    while (c * 100 / (4 * d) < a)
        ++c;
    return SymmetricKernel(1, d, c);
}

namespace {

// ---- division by a run-time constant, vectorised ----
//
// Sums of the 16-bit paths stay well below 2^22 in magnitude. For such sums
// trunc(S × r) with r a single-precision reciprocal just above 1/d equals
// S div d; the candidate reciprocal is checked over the whole range of sums
// the kernel can produce, and a true division is used when no candidate
// passes.
struct TDivider {
    float divisor = 1;
    float reciprocal = 1;
    bool multiply = true;

    // lo..hi covers every sum the kernel can produce, and each candidate is tried on all of them.
    // volatile makes the product round to single precision, as the vector multiply does. int() and
    // / both truncate toward zero, so negative sums are checked too.
    TDivider(int d, int lo, int hi) : divisor(float(d)) {
        float candidates[2] = {1.0f / float(d), std::nextafter(1.0f / float(d), 2.0f)};
        for (float r : candidates) {
            bool exact = true;
            for (int s = lo; s <= hi && exact; ++s) {
                volatile float product = float(s) * r;
                exact = int(product) == s / d;
            }
            if (exact) {
                reciprocal = r;
                multiply = true;
                return;
            }
        }
        // No candidate matched every sum, so DivideInt32 divides by divisor instead.
        multiply = false;
    }
};

#if defined(__SSE2__)

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Eight 32-bit quotients of four-lane groups, then saturated down to bytes.
inline __m128i DivideInt32(__m128i v, const TDivider& div) {
    // The conversion to float is exact at these magnitudes, and truncation then matches integer
    // division toward zero.
    __m128 f = _mm_cvtepi32_ps(v);
    f = div.multiply ? _mm_mul_ps(f, _mm_set1_ps(div.reciprocal))
                     : _mm_div_ps(f, _mm_set1_ps(div.divisor));
    return _mm_cvttps_epi32(f);
}

// 16 signed 16-bit sums (two halves) → 16 bytes of (sum div d) limited to 0..255.
inline __m128i DivideSigned16(__m128i lo, __m128i hi, const TDivider& div) {
    // Each sum is copied into both halves of a 32-bit lane, and the arithmetic shift by 16
    // sign-extends it. The two packs saturate to int16 and then to 0..255, the same as Clamp255 in
    // the scalar path.
    __m128i a = DivideInt32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16), div);
    __m128i b = DivideInt32(_mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16), div);
    __m128i c = DivideInt32(_mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16), div);
    __m128i d = DivideInt32(_mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16), div);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

inline __m128i DivideUnsigned16(__m128i lo, __m128i hi, const TDivider& div) {
    const __m128i zero = _mm_setzero_si128();
    // Zero-extension reads the lanes as 0..65535, for kernels with no negative weights whose sums
    // pass 32767.
    __m128i a = DivideInt32(_mm_unpacklo_epi16(lo, zero), div);
    __m128i b = DivideInt32(_mm_unpackhi_epi16(lo, zero), div);
    __m128i c = DivideInt32(_mm_unpacklo_epi16(hi, zero), div);
    __m128i d = DivideInt32(_mm_unpackhi_epi16(hi, zero), div);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

#endif

// Which arithmetic a kernel's sums fit in.
enum class TSumWidth { Signed16, Unsigned16, Wide };

// lo and hi are the extreme sums, with 255 under every negative or every positive weight.
// DeFocus(254) gives weights 1, 10, 102 with a positive total 146 × 255 = 37230: past int16 but
// within uint16, so Unsigned16.
TSumWidth SumWidth(const TKernel3x3& kernel, int& lo, int& hi) {
    int pos = 0, neg = 0;
    for (int16_t w : kernel.k)
        (w > 0 ? pos : neg) += w;
    lo = neg * 255;
    hi = pos * 255;
    if (lo >= -32768 && hi <= 32767) return TSumWidth::Signed16;
    if (lo == 0 && hi <= 65535) return TSumWidth::Unsigned16;
    return TSumWidth::Wide;
}

// The centre may hold any weight; only the four corners and the four edges must each agree.
bool IsSymmetric(const TKernel3x3& kernel) {
    const int16_t* k = kernel.k;
    return k[0] == k[2] && k[0] == k[6] && k[0] == k[8] && k[1] == k[3] && k[1] == k[5] &&
           k[1] == k[7];
}

// One output row of the convolution, bytes [3, end) where end = 3 × width − 3.
// top, mid, bot point at the copied source rows.
void ConvolveRowScalar(uint8_t* out, const uint8_t* top, const uint8_t* mid, const uint8_t* bot,
                       int from, int end, const TKernel3x3& kernel, int divisor) {
    const int16_t* k = kernel.k;
    // Byte p is one channel of one pixel, and ±3 reaches the same channel in the left and right
    // neighbours. Column-major weights put k[0..2] on the left column. The quotient truncates
    // toward zero before clamping.
    for (int p = from; p < end; ++p) {
        int s = k[0] * top[p - 3] + k[1] * mid[p - 3] + k[2] * bot[p - 3] + k[3] * top[p] +
                k[4] * mid[p] + k[5] * bot[p] + k[6] * top[p + 3] + k[7] * mid[p + 3] +
                k[8] * bot[p + 3];
        out[p] = uint8_t(Clamp255(s / divisor));
    }
}

#if defined(__SSE2__)

// 16 sums of the general kernel, in 16-bit lanes (wrapping arithmetic; the
// caller has checked that the true sums fit).
inline void Sums16General(const uint8_t* top, const uint8_t* mid, const uint8_t* bot, int p,
                          const __m128i* w, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    const uint8_t* rows[3] = {top, mid, bot};
    lo = _mm_setzero_si128();
    hi = _mm_setzero_si128();
    // Each load covers 16 channel bytes and reaches up to p + 18, which the ring's padding keeps
    // inside the buffer. Products wrap in 16 bits, but the true total fits, so each final lane is
    // exact.
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            __m128i v = Load(rows[row] + p + (col - 1) * 3);
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w[col * 3 + row]));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w[col * 3 + row]));
        }
    }
}

// The same for a corner / edge / centre kernel: three products per lane.
inline void Sums16Symmetric(const uint8_t* top, const uint8_t* mid, const uint8_t* bot, int p,
                            __m128i wc, __m128i we, __m128i wm, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    __m128i tl = Load(top + p - 3), tc = Load(top + p), tr = Load(top + p + 3);
    __m128i ml = Load(mid + p - 3), mc = Load(mid + p), mr = Load(mid + p + 3);
    __m128i bl = Load(bot + p - 3), bc = Load(bot + p), br = Load(bot + p + 3);
    // Adding the four corners and the four edges (left, right, above, below) first leaves only
    // three multiplies per half.
    auto half = [&](auto unpack) {
        __m128i corners = _mm_add_epi16(_mm_add_epi16(unpack(tl, zero), unpack(tr, zero)),
                                        _mm_add_epi16(unpack(bl, zero), unpack(br, zero)));
        __m128i edges = _mm_add_epi16(_mm_add_epi16(unpack(ml, zero), unpack(mr, zero)),
                                      _mm_add_epi16(unpack(tc, zero), unpack(bc, zero)));
        return _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(corners, wc), _mm_mullo_epi16(edges, we)),
            _mm_mullo_epi16(unpack(mc, zero), wm));
    };
    lo = half([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
    hi = half([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
}

template <bool Symmetric, bool Signed>
void ConvolveRow16(uint8_t* out, const uint8_t* top, const uint8_t* mid, const uint8_t* bot,
                   int end, const TKernel3x3& kernel, const TDivider& div) {
    __m128i w[9];
    for (int i = 0; i < 9; ++i)
        w[i] = _mm_set1_epi16(kernel.k[i]);
    auto chunk = [&](int p) {
        __m128i lo, hi;
        if constexpr (Symmetric)
            Sums16Symmetric(top, mid, bot, p, w[0], w[1], w[4], lo, hi);
        else
            Sums16General(top, mid, bot, p, w, lo, hi);
        return Signed ? DivideSigned16(lo, hi, div) : DivideUnsigned16(lo, hi, div);
    };
    const int from = 3;
    if (end - from >= 16) {
        int p = from;
        for (; p + 16 <= end; p += 16)
            Store(out + p, chunk(p));
        // The last, overlapping chunk recomputes a few bytes from the same
        // copied rows, so they come out the same.
        if (p < end) Store(out + end - 16, chunk(end - 16));
    } else if (end > from) {
        // Narrow rows: compute into a scratch block (the row copies have
        // slack behind them) and keep the bytes that belong to the row.
        alignas(16) uint8_t tmp[16];
        Store(tmp, chunk(from));
        std::memcpy(out + from, tmp, size_t(end - from));
    }
}

#endif

// The pass itself: rows 1 .. height − 3, bytes 3 .. 3 × width − 4, read
// from source and written into image. When they differ, every byte the pass
// leaves alone is copied from source, so image ends up complete.
template <typename RowFn>
void ForEachOutputRow3(TDibGraphic& image, const TDibGraphic& source, TRowProgress* progress,
                       RowFn rowFn) {
    const int width = image.Width(), height = image.Height();
    const bool copy = &source != &image;
    const size_t stride = size_t(image.Stride());
    // Too small for any interior pixel, so the picture only gets source's bytes. The copy uses
    // image's size and stride, so source must have the same layout.
    if (height < 4 || width < 3) {
        if (copy) std::memcpy(image.Bits(), source.Bits(), image.ImageSize());
        return;
    }
    const int rowBytes = 3 * width;
    // Row 0 and the last two rows are never output rows: with height 5, rows 1 and 2 are filtered
    // and rows 0, 3 and 4 are copied.
    if (copy)
        for (int y : {0, height - 2, height - 1})
            std::memcpy(image.ScanLine(y), source.ScanLine(y), stride);
    // Three slots are enough, because loading row r + 2 reuses the slot of row r − 1, which no
    // later output reads. Reading only these copies lets image and source be the same picture.
    TRowRing ring(3, rowBytes, 16);
    ring.Load(source, 0);
    ring.Load(source, 1);
    for (int r = 0; r < height - 3; ++r) {
        ring.Load(source, r + 2);
        uint8_t* out = image.ScanLine(r + 1);
        if (copy) {
            const uint8_t* in = source.ScanLine(r + 1);
            // The first pixel, and everything from the last pixel to the end of the stride (row
            // padding included), come from source.
            std::memcpy(out, in, 3);
            std::memcpy(out + rowBytes - 3, in + rowBytes - 3, stride - size_t(rowBytes) + 3);
        }
        rowFn(out, ring.Row(r), ring.Row(r + 1), ring.Row(r + 2), rowBytes - 3);
        if (progress) progress->Done(r + 2);
    }
}

} // namespace

// Only image is checked for 24 bits. With no source the picture is filtered in place; a zero
// divisor becomes 1.
void Spatial3x3(TDibGraphic& image, const TKernel3x3& kernel, int divisor,
                const TDibGraphic* source, TRowProgress* progress) {
    if (!IsRgb24(image)) return;
    const TDibGraphic& from = source ? *source : image;
    if (divisor == 0) divisor = 1;
    int lo = 0, hi = 0;
    TSumWidth widthClass = SumWidth(kernel, lo, hi);
#if defined(__SSE2__)
    // The kernel's shape and sum width pick one of four template instances once; Wide kernels fall
    // through to the int path below.
    if (widthClass != TSumWidth::Wide) {
        const TDivider div(divisor, lo, hi);
        const bool symmetric = IsSymmetric(kernel);
        const bool isSigned = widthClass == TSumWidth::Signed16;
        ForEachOutputRow3(
            image, from, progress,
            [&](uint8_t* out, const uint8_t* t, const uint8_t* m, const uint8_t* b, int end) {
                if (symmetric && isSigned)
                    ConvolveRow16<true, true>(out, t, m, b, end, kernel, div);
                else if (symmetric)
                    ConvolveRow16<true, false>(out, t, m, b, end, kernel, div);
                else if (isSigned)
                    ConvolveRow16<false, true>(out, t, m, b, end, kernel, div);
                else
                    ConvolveRow16<false, false>(out, t, m, b, end, kernel, div);
            });
        return;
    }
#endif
    (void)widthClass;
    ForEachOutputRow3(image, from, progress,
                      [&](uint8_t* out, const uint8_t* t, const uint8_t* m, const uint8_t* b,
                          int end) { ConvolveRowScalar(out, t, m, b, 3, end, kernel, divisor); });
}

void MeanRemoval(TDibGraphic& image, int n, const TDibGraphic* source, TRowProgress* progress) {
    TKernel3x3 k = MeanRemovalKernel(n);
    // n = 8 gives weight sum 1, so that kernel is applied with no division.
    Spatial3x3(image, k, k.Sum(), source, progress);
}

void HighPassMedium(TDibGraphic& image, int n, const TDibGraphic* source, TRowProgress* progress) {
    TKernel3x3 k = HighPassMediumKernel(n);
    Spatial3x3(image, k, k.Sum(), source, progress);
}

void HighPassLight(TDibGraphic& image, int n, const TDibGraphic* source, TRowProgress* progress) {
    TKernel3x3 k = HighPassLightKernel(n);
    Spatial3x3(image, k, k.Sum(), source, progress);
}

void Soften(TDibGraphic& image, int n, const TDibGraphic* source, TRowProgress* progress) {
    TKernel3x3 k = SoftenKernel(n);
    // Soften with n = 1 divides by 44, and with n = 10 by 123.
    Spatial3x3(image, k, k.Sum(), source, progress);
}

void DeFocus(TDibGraphic& image, int a, const TDibGraphic* source, TRowProgress* progress) {
    TKernel3x3 k = DeFocusKernel(a);
    Spatial3x3(image, k, k.Sum(), source, progress);
}

// Each channel byte takes its neighbourhood's mean (the centre left out when excludeCentre),
// divided by divisor and capped at 255, only when the two differ by more than threshold. Row
// copies make every mean use unchanged neighbours; the borders stay as they are.
void GaussianBlur3x3(TDibGraphic& image, int threshold, bool excludeCentre, int divisor) {
    if (!IsRgb24(image)) return;
    if (divisor < 1) divisor = 1;
    // A byte differs from anything by at most 255.
    if (threshold >= 255) return;
    // A negative threshold gives limit 0, so every byte takes the mean. Example, threshold 10
    // (limit 11), divisor 9: a centre of 100 among eight 120s gives 1060 div 9 = 117, a difference
    // of 17 ≥ 11, so the byte becomes 117. With threshold 20 it stays 100.
    const int limit = threshold < 0 ? 0 : threshold + 1; // change when |b − m| ≥ limit
    const int centreWeight = excludeCentre ? 0 : 1;
#if defined(__SSE2__)
    const TDivider div(divisor, 0, 9 * 255);
    const __m128i limitVec = _mm_set1_epi8(char(uint8_t(limit)));
    // All-ones lanes keep the centre in the sum; zero lanes drop it.
    const __m128i centreMask = _mm_set1_epi16(int16_t(excludeCentre ? 0 : -1));
    auto chunk = [&](const uint8_t* t, const uint8_t* m, const uint8_t* b, int p) {
        const __m128i zero = _mm_setzero_si128();
        __m128i c = Load(m + p);
        __m128i v[8] = {Load(t + p - 3), Load(t + p),     Load(t + p + 3), Load(m + p - 3),
                        Load(m + p + 3), Load(b + p - 3), Load(b + p),     Load(b + p + 3)};
        __m128i lo = _mm_and_si128(_mm_unpacklo_epi8(c, zero), centreMask);
        __m128i hi = _mm_and_si128(_mm_unpackhi_epi8(c, zero), centreMask);
        for (const __m128i& x : v) {
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(x, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(x, zero));
        }
        __m128i mean = DivideUnsigned16(lo, hi, div);
        // One of the two saturating subtractions is always zero, so their OR is |c − mean|.
        __m128i diff = _mm_or_si128(_mm_subs_epu8(c, mean), _mm_subs_epu8(mean, c));
        // diff ≥ limit  ⇔  max(diff, limit) == diff
        __m128i change = _mm_cmpeq_epi8(_mm_max_epu8(diff, limitVec), diff);
        // Bytes whose mask is set take the mean; the others keep their own value.
        return _mm_or_si128(_mm_and_si128(change, mean), _mm_andnot_si128(change, c));
    };
    ForEachOutputRow3(
        image, image, nullptr,
        [&](uint8_t* out, const uint8_t* t, const uint8_t* m, const uint8_t* b, int end) {
            const int from = 3;
            if (end - from >= 16) {
                int p = from;
                for (; p + 16 <= end; p += 16)
                    Store(out + p, chunk(t, m, b, p));
                if (p < end) Store(out + end - 16, chunk(t, m, b, end - 16));
            } else if (end > from) {
                alignas(16) uint8_t tmp[16];
                Store(tmp, chunk(t, m, b, from));
                std::memcpy(out + from, tmp, size_t(end - from));
            }
        });
    (void)centreWeight;
#else
    ForEachOutputRow3(
        image, image, nullptr,
        [&](uint8_t* out, const uint8_t* t, const uint8_t* m, const uint8_t* b, int end) {
            // Only bytes that pass the threshold are written; the rest already hold their value
            // because image is its own source.
            for (int p = 3; p < end; ++p) {
                int s = t[p - 3] + t[p] + t[p + 3] + m[p - 3] + centreWeight * m[p] + m[p + 3] +
                        b[p - 3] + b[p] + b[p + 3];
                int mean = std::min(255, s / divisor);
                if (std::abs(m[p] - mean) >= limit) out[p] = uint8_t(mean);
            }
        });
#endif
}

} // namespace lumora
