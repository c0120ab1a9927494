// Integer hue-lightness-saturation conversion.
//
// Hue 0..3600 in tenths of a degree (2400 for greys), lightness and
// saturation 0..3600. Every division truncates towards zero.
#pragma once

#include <algorithm>

namespace lumora {

constexpr int HlsScale = 3600;
constexpr int HlsUndefinedHue = 2400;

struct THls {
    int H = 0;
    int L = 0;
    int S = 0;
};

inline THls RgbToHls(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    THls out;
    const int sum = mx + mn;
    out.L = (sum * HlsScale + 255) / 510;
    if (mx == mn) {
        out.S = 0;
        out.H = HlsUndefinedHue;
        return out;
    }
    const int d = mx - mn;
    if (out.L <= 1800)
        out.S = (d * HlsScale + sum / 2) / sum;
    else
        out.S = (d * HlsScale + (510 - sum) / 2) / (510 - sum);
    const int rd = (d / 2 + (mx - r) * 600) / d;
    const int gd = (d / 2 + (mx - g) * 600) / d;
    const int bd = (d / 2 + (mx - b) * 600) / d;
    int h;
    if (r == mx)
        h = bd - gd;
    else if (g == mx)
        h = 1200 + rd - bd;
    else
        h = 2400 + gd - rd;
    if (h < 0)
        h += HlsScale;
    else if (h > HlsScale)
        h -= HlsScale;
    out.H = h;
    return out;
}

namespace hls_detail {
inline int Hue(int p, int q, int h) {
    if (h < 0)
        h += HlsScale;
    else if (h > HlsScale)
        h -= HlsScale;
    if (h < 600) return p + ((q - p) * h + 300) / 600;
    if (h < 1800) return q;
    if (h < 2400) return p + ((q - p) * (2400 - h) + 300) / 600;
    return p;
}
} // namespace hls_detail

// RGB of an HLS triple; components may come out as 256 or more, which the
// byte variants below store as 255.
inline void HlsToRgb(int h, int l, int s, int& r, int& g, int& b) {
    if (s == 0) {
        r = g = b = l * 255 / HlsScale;
        return;
    }
    const int m2 =
        l <= 1800 ? (l * (HlsScale + s) + 1800) / HlsScale : l + s - (l * s + 1800) / HlsScale;
    const int m1 = 2 * l - m2;
    r = (hls_detail::Hue(m1, m2, h + 1200) * 255 + 1800) / HlsScale;
    g = (hls_detail::Hue(m1, m2, h) * 255 + 1800) / HlsScale;
    b = (hls_detail::Hue(m1, m2, h - 1200) * 255 + 1800) / HlsScale;
}

inline unsigned char HlsByte(int v) {
    return static_cast<unsigned char>(v > 255 ? 255 : v < 0 ? 0 : v);
}

// Writes the HLS triple into a blue-green-red pixel.
inline void HlsToPixel(int h, int l, int s, unsigned char* bgr) {
    int r, g, b;
    HlsToRgb(h, l, s, r, g, b);
    bgr[0] = HlsByte(b);
    bgr[1] = HlsByte(g);
    bgr[2] = HlsByte(r);
}

inline THls PixelToHls(const unsigned char* bgr) {
    return RgbToHls(bgr[2], bgr[1], bgr[0]);
}

} // namespace lumora
