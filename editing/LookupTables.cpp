/*
 * Builds the editing state's 256-entry channel tables. Each real intermediate is first brought to
 * a 64-bit mantissa by Ext, then stored as a 40-bit real by StoreReal48. Only then is it rounded
 * half to even to a table entry, so entries do not depend on how much wider than 64 bits long
 * double is. The integer builders use RoundDiv for the same tie rule. Builders taking a channel do
 * nothing for channels outside 0..2, except that SetEqLUT with gain 0 still resets all three
 * tables.
 */
#include "editing/LookupTables.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace lumora {
namespace {

// Ext can only narrow to 64 bits; a narrower long double could not hold the intermediates at that
// precision.
static_assert(LDBL_MANT_DIG >= 64, "the table builders need an extended long double");

// Operations between stores carry 64-bit mantissas (ties to even). Where
// long double is wider than that, results are brought back to 64 bits.
long double Ext(long double x) {
    if constexpr (LDBL_MANT_DIG == 64) {
        return x;
    } else {
        if (x == 0 || !std::isfinite(x)) return x;
        int e;
        const long double m = std::frexp(x, &e);
        // Scales the mantissa to a 64-bit integer, rounds it in the current rounding mode (ties to
        // even by default) and scales back.
        return std::ldexp(std::nearbyint(std::ldexp(m, 64)), e - 64);
    }
}

uint8_t Clamp(long long v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// num / den rounded to the nearest integer, ties to even; den > 0.
long long RoundDiv(long long num, long long den) {
    const bool negative = num < 0;
    const long long n = negative ? -num : num;
    long long q = n / den;
    const long long r = n % den;
    // The magnitude is rounded so ties go to even for both signs: 250/100 gives 2, 350/100 gives
    // 4, −250/100 gives −2.
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return negative ? -q : q;
}

// Round half to even of a real value (the conversion to a table entry);
// values far outside any table are held at a bound first.
long long RoundEven(long double x) {
    return std::llrint(std::clamp(x, -1.0e9L, 1.0e9L));
}

bool ValidChannel(int ch) {
    return ch >= 0 && ch <= 2;
}

// The factor of the brightness builders: the integer percentage times 0.01, stored.
long double BrightFactor(int b) {
    // Integer percentage first: b = 0 gives 100 (factor 1.0), b = 127 gives 200, b = −127 gives 0,
    // b = 10 gives 13700 / 127 = 107.
    const long long k = ((long long)b + 127) * 100 / 127;
    return StoreReal48(Ext(k * 0.01L));
}

// round(scale × (i/scale)^(100/g)) with the stored intermediates.
long long PowerEntry(int i, int scale, int g) {
    // Each of exponent, base, power and product is stored before the next step uses it; g = 100
    // gives exponent 1.
    const long double exponent = StoreReal48(Ext(100.0L / g));
    const long double x = StoreReal48(Ext((long double)i / scale));
    const long double power = StoreReal48(Ext(std::pow(x, exponent)));
    return RoundEven(StoreReal48(Ext(scale * power)));
}

} // namespace

long double StoreReal48(long double x) {
    // Zero, infinities and NaN pass through unchanged.
    if (x == 0 || !std::isfinite(x)) return x;
    int e;
    const long double m = std::frexp(x, &e);               // 0.5 <= |m| < 1
    const long double top = std::round(std::ldexp(m, 40)); // halves away from zero
    return std::ldexp(top, e - 40);
}

void SetGammaLUT(TEditingState& st, int g, int ch) {
    if (!ValidChannel(ch)) return;
    // g below 1 becomes 1 so the exponent 100 / g never divides by zero.
    if (g < 1) g = 1;
    uint8_t* t = st.Lut(ch);
    t[0] = 0;
    for (int i = 1; i < 256; ++i)
        t[i] = Clamp(PowerEntry(i, 255, g));
}

void SetBrightLUT(TEditingState& st, int b, int ch) {
    if (!ValidChannel(ch)) return;
    const long double f = BrightFactor(b);
    uint8_t* t = st.Lut(ch);
    for (int i = 0; i < 256; ++i)
        t[i] = Clamp(RoundEven(StoreReal48(Ext(i * f))));
}

void SetBrightLUTex(TEditingState& st, int b, int ch) {
    if (!ValidChannel(ch)) return;
    const long double f = BrightFactor(b);
    uint16_t* t = st.WideLut(ch);
    for (int i = 0; i < 256; ++i) {
        const long long v = RoundEven(StoreReal48(Ext(i * f)));
        // The wide table keeps values beyond 255, such as 255 × 2.0 = 510.
        t[i] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
}

void SetShiftLUT(TEditingState& st, int s, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    for (int i = 0; i < 256; ++i)
        t[i] = Clamp((long long)i + s);
}

void SetContrastLUT(TEditingState& st, int c, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    // p = k / 100; every entry is a multiple of 1/100, rounded exactly.
    if (c > 0) {
        // c = 127 gives k = 100, doubling distances from the middle: entry 0 reaches −127, clipped
        // to 0, and entry 255 reaches 382, clipped to 255; c = 1 gives k = 0, the identity.
        const long long k = ((long long)c + 127) * 100 / 127 - 100;
        for (int i = 0; i < 256; ++i) {
            const long long v = i > 127 ? 100LL * i + k * (i - 128) : 100LL * i - k * (127 - i);
            t[i] = Clamp(RoundDiv(v, 100));
        }
    } else {
        // For c ≤ 0 entries move towards the middle but never past 128, so the halves cannot
        // cross: c = −127 gives k = 100, turning 0 into 127 and 255 into 128.
        const long long k = std::llabs((long long)c) * 100 / 127;
        for (int i = 0; i < 256; ++i) {
            long long v;
            if (i > 127) {
                v = 100LL * i - k * (i - 128);
                if (v < 12800) v = 12800;
            } else {
                v = 100LL * i + k * (127 - i);
                if (v > 12800) v = 12800;
            }
            t[i] = Clamp(RoundDiv(v, 100));
        }
    }
}

void SetStretchLUT(TEditingState& st, int lo, int hi, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    const long long span = (long long)hi - lo;
    // Ramp entries lo + j for j = 0 .. span - 1 that fall inside the table.
    for (long long e = std::max<long long>(lo, 0); e < hi && e <= 255; ++e)
        t[e] = Clamp(RoundDiv(255 * (e - lo), span));
    // The ends are written after the ramp, so entry lo is 0 and entries from hi on are 255.
    for (int i = 0; i <= lo && i <= 255; ++i)
        t[i] = 0;
    for (int i = hi < 0 ? 0 : hi; i <= 255; ++i)
        t[i] = 255;
}

void SetSupressLUT(TEditingState& st, int lo, int hi, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    for (int i = 0; i < 256; ++i)
        t[i] = Clamp(lo + RoundDiv(i * ((long long)hi - lo), 255));
}

void SetEqLUT(TEditingState& st, int centre, int width, int ch, int gain) {
    if (gain == 0) {
        ResetMaps(st);
        return;
    }
    if (!ValidChannel(ch) || width <= 0) return;
    uint8_t* t = st.Lut(ch);
    // The table first serves as scratch for the bump; entries outside centre ± width stay 0 and
    // come out as the identity in the last pass.
    for (int i = 0; i < 256; ++i)
        t[i] = 0;
    const long long lo = (long long)centre - width;
    const long long hi = (long long)centre + width;
    const long long peak = Clamp((long long)centre + std::llabs((long long)gain));
    // The bump's height is the clipped peak minus lo, not the gain itself.
    const long long amplitude = peak - lo;
    const long double pi = 3.141592653589793238462643383279502884L;
    for (long long e = std::max(lo, 0LL); e <= hi && e <= 255; ++e) {
        // The angle runs from 0 at lo to π at hi, so the bump is highest at the centre and falls
        // to about 0 at both ends.
        const long double angle = Ext(Ext(pi * (e - lo)) / (2.0L * width));
        const long double v = StoreReal48(Ext(amplitude * Ext(std::sin(angle))));
        t[e] = Clamp((long long)std::trunc(v));
    }
    for (int i = 0; i < 256; ++i) {
        const int b = t[i];
        // The bump's square over 255 is added or subtracted: centre 128, width 64, gain 40 give lo
        // 64, peak 168, height 104 and sine 1 at the centre, so entry 128 becomes 128 + 10816 /
        // 255 = 170.
        const int g = b * b / 255;
        t[i] = Clamp(gain > 0 ? i + g : i - g);
    }
}

void SetMidToneLUT(TEditingState& st, int g) {
    if (g < 1) g = 1;
    uint8_t* t = st.LUT_G;
    t[0] = 0;
    for (int i = 1; i < 128; ++i)
        t[i] = Clamp(PowerEntry(i, 127, g));
}

void SetLoRemap(TEditingState& st, int lo, int hi, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    for (int i = 0; i <= lo && i <= 255; ++i)
        t[i] = 0;
    const long long span = (long long)hi - lo;
    for (long long e = std::max<long long>(lo, 0); e < hi && e <= 255; ++e)
        t[e] = Clamp(RoundDiv((e - lo) * hi, span));
}

void SetHiRemap(TEditingState& st, int hi, int lo, int ch) {
    if (!ValidChannel(ch)) return;
    uint8_t* t = st.Lut(ch);
    for (int i = hi < 0 ? 0 : hi; i <= 255; ++i)
        t[i] = 255;
    const long long span = (long long)hi - lo;
    for (long long e = std::max<long long>(lo, 0); e < hi && e <= 255; ++e)
        t[e] = Clamp(lo + RoundDiv((e - lo) * (255LL - lo), span));
}

void ResetMaps(TEditingState& st) {
    for (int i = 0; i < 256; ++i)
        st.LUT_R[i] = st.LUT_G[i] = st.LUT_B[i] = uint8_t(i);
}

} // namespace lumora
