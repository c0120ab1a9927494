#include "editing/Masks.h"

#include "editing/Hls.h"
#include "editing/LookupTables.h"

#include "common/ParallelRows.h"

#include <cstdlib>
#include <vector>

namespace lumora {

namespace {

// The integer HLS conversion of Hls.h with its divisions by pixel-dependent
// values looked up: lightness by max + min, saturation by (max, min) and the
// hue terms (d div 2 + k × 600) div d by (d, k). Same results, no division
// per pixel.
// Plain arrays, not vectors: writes through a picture's byte pointer may
// alias anything, and a vector's data pointer would be read again for
// every pixel.
struct THlsTables {
    int16_t Light[511];
    int16_t Sat[256 * 256];  // [max × 256 + min]
    int16_t Part[256 * 256]; // [d × 256 + k]

    THlsTables() : Sat{}, Part{} {
        for (int sum = 0; sum < 511; ++sum)
            Light[sum] = int16_t((sum * HlsScale + 255) / 510);
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn)
                Sat[size_t(mx) * 256 + size_t(mn)] = int16_t(RgbToHls(mx, mn, mn).S);
        for (int d = 1; d < 256; ++d)
            for (int k = 0; k <= d; ++k)
                Part[size_t(d) * 256 + size_t(k)] = int16_t((d / 2 + k * 600) / d);
    }

    THls Convert(int r, int g, int b) const {
        const int mx = std::max(r, std::max(g, b));
        const int mn = std::min(r, std::min(g, b));
        THls out;
        out.L = Light[mx + mn];
        if (mx == mn) {
            out.S = 0;
            out.H = HlsUndefinedHue;
            return out;
        }
        out.S = Sat[size_t(mx) * 256 + size_t(mn)];
        const int16_t* part = &Part[size_t(mx - mn) * 256];
        const int rd = part[mx - r], gd = part[mx - g], bd = part[mx - b];
        int h = r == mx ? bd - gd : g == mx ? 1200 + rd - bd : 2400 + gd - rd;
        if (h < 0)
            h += HlsScale;
        else if (h > HlsScale)
            h -= HlsScale;
        out.H = h;
        return out;
    }
};

const THlsTables& Tables() {
    static const THlsTables tables;
    return tables;
}

// The brightness terms R × 3 div 10, G × 6 div 10 and B div 10, and the
// blend products f × v div d for the two weight scales, looked up.
struct TBlendTables {
    uint8_t Red[256], Green[256], Blue[256];
    std::vector<uint8_t> By255; // [f × 256 + v] = f × v div 255
    std::vector<uint8_t> By127; // [f × 256 + v] = min(255, f × v div 127), f 0..127
    TBlendTables() : By255(256 * 256), By127(128 * 256) {
        for (int v = 0; v < 256; ++v) {
            Red[v] = uint8_t(v * 3 / 10);
            Green[v] = uint8_t(v * 6 / 10);
            Blue[v] = uint8_t(v / 10);
        }
        for (int f = 0; f < 256; ++f)
            for (int v = 0; v < 256; ++v) {
                By255[size_t(f) * 256 + size_t(v)] = uint8_t(f * v / 255);
                if (f < 128)
                    By127[size_t(f) * 256 + size_t(v)] = uint8_t(std::min(255, f * v / 127));
            }
    }
};

const TBlendTables& Blend() {
    static const TBlendTables tables;
    return tables;
}

// Brightness y of a blue-green-red pixel, each term truncated.
inline int Luma(const uint8_t* p, const TBlendTables& t) {
    return t.Red[p[2]] + t.Green[p[1]] + t.Blue[p[0]];
}

// abs(L - S) × 255 div 3600, at most 255, for every (max, min).
const std::vector<uint8_t>& ContrastTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256, 0);
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn) {
                const THls c = RgbToHls(mx, mn, mn);
                t[size_t(mx) * 256 + size_t(mn)] =
                    uint8_t(std::min(255, std::abs(c.L - c.S) * 255 / HlsScale));
            }
        return t;
    }();
    return table;
}

inline int ContrastOf(const uint8_t* p, const uint8_t* table) {
    const int mx = std::max(p[0], std::max(p[1], p[2]));
    const int mn = std::min(p[0], std::min(p[1], p[2]));
    return table[size_t(mx) * 256 + size_t(mn)];
}

// Mix with a fixed weight, as two looked-up terms.
struct TMixTable {
    uint8_t Mine[256];
    uint8_t Theirs[256];
    explicit TMixTable(int weight) {
        for (int v = 0; v < 256; ++v) {
            Mine[v] = uint8_t(weight >= 99 ? v : weight <= 0 ? 0 : v * weight / 99);
            Theirs[v] = uint8_t(weight >= 99 ? 0 : weight <= 0 ? v : v * (99 - weight) / 99);
        }
    }
    int operator()(int picture, int buffer) const { return Mine[picture] + Theirs[buffer]; }
};

// Every pixel of the picture with the buffer's pixel at the same place, in
// row bands on several threads for large pictures (threads as RowBands).
// f must depend on nothing but the two pixels it is given.
template <class F>
void ForEachPair(TDibGraphic& image, const TDibGraphic& buffer, int threads, const F& f) {
    const int w = image.Width();
    ParallelRows(image.Height(), RowBands(w, image.Height(), threads), [&](int y0, int y1) {
        const F fn = f; // a copy per band, so its captures stay in registers
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = image.ScanLine(y);
            const uint8_t* b = buffer.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3, b += 3)
                fn(p, b);
        }
    });
}

} // namespace

bool Ok2ComputeFull(TDibGraphic& image, const TEditingState& st) {
    const TDibGraphic* buffer = st.Buffer.get();
    if (!buffer || buffer->Empty() || image.Empty() || buffer->ImageFormat() != ifRGB24 ||
        buffer->Width() != image.Width() || buffer->Height() != image.Height())
        return false;
    ForceRGB24(image);
    return image.ImageFormat() == ifRGB24;
}

bool MaskComposite(TDibGraphic& image, TEditingState& st, TMaskKind kind, int gamma, int mix,
                   int threads) {
    if (!Ok2ComputeFull(image, st)) return false;
    const TDibGraphic& buffer = *st.Buffer;
    if (kind == TMaskKind::Shadows || kind == TMaskKind::Highlights)
        SetGammaLUT(st, gamma, chGreen);
    else
        SetMidToneLUT(st, gamma);
    // The weight f of the picture for each mixed value: the green table
    // indexed as the mask reads it.
    uint8_t weight[256];
    for (int v = 0; v < 256; ++v) {
        switch (kind) {
        case TMaskKind::Shadows:
            weight[v] = st.LUT_G[255 - v];
            break;
        case TMaskKind::Highlights:
            weight[v] = st.LUT_G[v];
            break;
        default:
            weight[v] = st.LUT_G[std::max(0, 127 - std::abs(v - 127))];
            break;
        }
    }
    const TBlendTables& t = Blend();
    const TMixTable mixed(mix);
    const uint8_t* by255 = t.By255.data();
    const uint8_t* by127 = t.By127.data();
    if (kind == TMaskKind::Shadows || kind == TMaskKind::Highlights) {
        ForEachPair(image, buffer, threads, [&](uint8_t* p, const uint8_t* b) {
            const int f = weight[mixed(Luma(p, t), Luma(b, t))];
            const uint8_t* mine = by255 + size_t(f) * 256;
            const uint8_t* theirs = by255 + size_t(255 - f) * 256;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(mine[p[c]] + theirs[b[c]]);
        });
        return true;
    }
    // f is at most 127 here (table entries 0..127).
    auto blend127 = [by127](uint8_t* p, const uint8_t* b, int f) {
        const uint8_t* mine = by127 + size_t(f) * 256;
        const uint8_t* theirs = by127 + size_t(127 - f) * 256;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::min(255, mine[p[c]] + theirs[b[c]]));
    };
    if (kind == TMaskKind::Midtones) {
        ForEachPair(image, buffer, threads, [&](uint8_t* p, const uint8_t* b) {
            blend127(p, b, weight[mixed(Luma(p, t), Luma(b, t))]);
        });
    } else {
        const uint8_t* table = ContrastTable().data();
        const TMixTable byContrast(99 - mix);
        ForEachPair(image, buffer, threads, [&](uint8_t* p, const uint8_t* b) {
            blend127(p, b, weight[byContrast(ContrastOf(p, table), ContrastOf(b, table))]);
        });
    }
    return true;
}

namespace {

// The buffer's hue and saturation on a lightness, as HlsToRgb(RgbToHls(...))
// computes it but without the hue. With lightness and saturation from the
// tables, m1 ≤ m2 within 0..3600, and each component is
// m1 + ((m2 − m1) × t + 300) div 600 where t is the hue ramp of that
// component, 0..600. For the component of value v of a colour with largest
// component mx and spread d, t is exactly 600 − (d div 2 + (mx − v) × 600)
// div d, the hue term of RgbToHls: 600 for the largest, 0 for the smallest,
// the rising or falling ramp for the middle one.
struct TGrayscaleTables {
    uint16_t Ramp[256 * 256];   // [d × 256 + mx − v]
    uint8_t Byte[HlsScale + 1]; // v × 255 div 3600 rounded
    uint8_t Gray[511];          // a grey's byte for each max + min
    TGrayscaleTables() : Ramp{} {
        for (int d = 1; d < 256; ++d)
            for (int k = 0; k <= d; ++k)
                Ramp[size_t(d) * 256 + size_t(k)] = uint16_t(600 - (d / 2 + k * 600) / d);
        for (int v = 0; v <= HlsScale; ++v)
            Byte[v] = uint8_t((v * 255 + 1800) / HlsScale);
        for (int sum = 0; sum < 511; ++sum)
            Gray[sum] = uint8_t((sum * HlsScale + 255) / 510 * 255 / HlsScale);
    }
};

const TGrayscaleTables& GrayscaleTables() {
    static const TGrayscaleTables tables;
    return tables;
}

} // namespace

bool MaskGrayscale(TDibGraphic& image, const TEditingState& st, int threads) {
    if (!Ok2ComputeFull(image, st)) return false;
    const THlsTables& t = Tables();
    const TGrayscaleTables& g = GrayscaleTables();
    const int16_t* sat = t.Sat;
    const uint16_t* ramps = g.Ramp;
    ForEachPair(image, *st.Buffer, threads, [&](uint8_t* p, const uint8_t* b) {
        const int sum = std::max(p[0], std::max(p[1], p[2])) + std::min(p[0], std::min(p[1], p[2]));
        const int bmx = std::max(b[0], std::max(b[1], b[2]));
        const int bmn = std::min(b[0], std::min(b[1], b[2]));
        if (bmx == bmn) {
            p[0] = p[1] = p[2] = g.Gray[sum];
            return;
        }
        const unsigned l = unsigned(t.Light[sum]);
        const unsigned s = unsigned(sat[bmx * 256 + bmn]);
        const unsigned dark = (l * (HlsScale + s) + 1800) / HlsScale;
        const unsigned light = l + s - (l * s + 1800) / HlsScale;
        const unsigned m2 = l <= 1800 ? dark : light;
        const unsigned m1 = 2 * l - m2, d = m2 - m1;
        // The largest component has the ramp at 600 (m2), the smallest at 0
        // (m1); only the middle one is computed.
        const int b0 = b[0], b1 = b[1], b2 = b[2];
        const int mid = b0 + b1 + b2 - bmx - bmn;
        const uint8_t* bytes = g.Byte;
        const uint8_t high = bytes[m2], low = bytes[m1];
        const uint8_t middle = bytes[m1 + (d * ramps[(bmx - bmn) * 256 + bmx - mid] + 300) / 600];
        auto pick = [&](int v) { return v == bmx ? high : v == bmn ? low : middle; };
        p[0] = pick(b0), p[1] = pick(b1), p[2] = pick(b2);
    });
    return true;
}

TColorBox TColorBox::Unpack(int v1, int v2, int v3) {
    TColorBox box;
    box.H0 = v1 & 0xFFFF;
    box.DH = (v1 >> 16) & 0xFFFF;
    box.L0 = v2 & 0xFFFF;
    box.DL = (v2 >> 16) & 0xFFFF;
    box.S0 = v3 & 0xFFFF;
    box.DS = (v3 >> 16) & 0xFFFF;
    return box;
}

bool DoColorMask(TDibGraphic& image, const TEditingState& st, const TColorBox& box, bool foreground,
                 int threads) {
    if (!Ok2ComputeFull(image, st)) return false;
    const THlsTables& t = Tables();
    const uint8_t* by255 = Blend().By255.data();
    // Copies: the loop writes bytes, which the compiler must assume could
    // change anything it reads through a reference.
    const TColorBox near = box;
    const int flip = foreground ? 255 : 0;
    ForEachPair(image, *st.Buffer, threads, [=, &t](uint8_t* p, const uint8_t* b) {
        const THls c = t.Convert(p[2], p[1], p[0]);
        int o = 255;
        if (!near.Holds(c.H, c.L, c.S)) {
            const int64_t dh = c.H - near.H0, dl = c.L - near.L0, ds = c.S - near.S0;
            const auto distance = uint64_t(dh * dh + dl * dl + ds * ds);
            o = distance >= 38880000 ? 255 : int(distance * 255 / 38880000);
        }
        o ^= flip; // 255 − o for the foreground
        const uint8_t* mine = by255 + size_t(255 - o) * 256;
        const uint8_t* theirs = by255 + size_t(o) * 256;
        const uint8_t p0 = p[0], p1 = p[1], p2 = p[2];
        p[0] = uint8_t(mine[p0] + theirs[b[0]]);
        p[1] = uint8_t(mine[p1] + theirs[b[1]]);
        p[2] = uint8_t(mine[p2] + theirs[b[2]]);
    });
    return true;
}

void MaskColors(TDibGraphic& image, const TColorBox& box, bool background, int threads) {
    if (image.Empty() || image.ImageFormat() != ifRGB24) return;
    const THlsTables& t = Tables();
    const int w = image.Width();
    ParallelRows(image.Height(), RowBands(w, image.Height(), threads), [&](int y0, int y1) {
        const TColorBox inside = box;
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                const THls c = t.Convert(p[2], p[1], p[0]);
                const bool white = inside.Holds(c.H, c.L, c.S) != background;
                p[0] = p[1] = p[2] = white ? 255 : 0;
            }
        }
    });
}

} // namespace lumora
