#include "editing/FiltersFive.h"

#include "editing/FilterRows.h"
#include "editing/Hls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumora {

using filters::Clamp255;
using filters::IsRgb24;
using filters::Lightness;
using filters::TRowRing;

namespace {

// Output rows 2 .. height − 4 from the copied rows r .. r + 4; rowFn(out,
// rows, y) writes pixels 2 .. width − 3 of out (image row y).
template <typename RowFn>
void ForEachFiveRow(TDibGraphic& image, RowFn rowFn) {
    const int width = image.Width(), height = image.Height();
    if (height < 6 || width < 5) return;
    const int rowBytes = 3 * width;
    TRowRing ring(5, rowBytes, 0);
    for (int y = 0; y < 4; ++y) ring.Load(image, y);
    const uint8_t* rows[5];
    for (int r = 0; r < height - 5; ++r) {
        ring.Load(image, r + 4);
        for (int k = 0; k < 5; ++k) rows[k] = ring.Row(r + k);
        rowFn(image.ScanLine(r + 2), rows, r + 2);
    }
}

// Per-channel sums of the 5×5 block around each byte of pixels 2 .. width − 3
// (box[p] for p in [6, rowBytes − 6)); col is scratch of rowBytes entries.
// Plain loops over 16-bit lanes that the compiler vectorises.
void BoxSums(const uint8_t* const* rows, int rowBytes, uint16_t* col, uint16_t* box) {
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (int q = 0; q < rowBytes; ++q) col[q] = uint16_t(r0[q] + r1[q] + r2[q] + r3[q] + r4[q]);
    for (int p = 6; p < rowBytes - 6; ++p)
        box[p] = uint16_t(col[p - 6] + col[p - 3] + col[p] + col[p + 3] + col[p + 6]);
}

// Runs pixelFn(out pixel, P, M) for every pixel of the frame, M the 5×5 mean.
template <typename PixelFn>
void ForEachMeanPixel(TDibGraphic& image, PixelFn pixelFn) {
    const int rowBytes = 3 * image.Width();
    std::vector<uint16_t> col(static_cast<size_t>(rowBytes)), box(static_cast<size_t>(rowBytes));
    ForEachFiveRow(image, [&](uint8_t* out, const uint8_t* const* rows, int y) {
        BoxSums(rows, rowBytes, col.data(), box.data());
        const uint8_t* src = rows[2];
        for (int p = 6; p < rowBytes - 6; p += 3) {
            const int mean[3] = {box[p] / 25, box[p + 1] / 25, box[p + 2] / 25};
            pixelFn(out + p, src + p, mean, p / 3, y);
        }
    });
}

// Lightness of a blue-green-red pixel / of a mean triple in that order.
inline int PixelLightness(const uint8_t* bgr) { return Lightness(bgr[2], bgr[1], bgr[0]); }
inline int MeanLightness(const int* bgr) { return Lightness(bgr[2], bgr[1], bgr[0]); }

} // namespace

void SharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect) {
    if (!IsRgb24(image)) return;
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const int* m, int, int) {
        if (std::abs(PixelLightness(p) - MeanLightness(m)) < threshold)
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(Clamp255(p[c] + (m[c] - p[c]) * effect / 255));
    });
}

void UnSharpGaussianBlur5x5(TDibGraphic& image, int threshold, int effect) {
    if (!IsRgb24(image)) return;
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const int* m, int, int) {
        const int lp = PixelLightness(p), lm = MeanLightness(m);
        const int d = std::abs(lp - lm);
        if (d <= threshold) return;
        const int step = effect * 2 * d / 255;
        const int l = lp <= lm ? std::max(0, lp - step) : std::min(HlsScale, lp + step);
        const THls hls = PixelToHls(p);
        HlsToPixel(hls.H, l, hls.S, out);
    });
}

void DoMaskEdges(TDibGraphic& image, int threshold, int effect, const TDibGraphic* blend) {
    if (!IsRgb24(image) || !blend || !IsRgb24(*blend) || blend->Width() != image.Width() ||
        blend->Height() != image.Height())
        return;
    ForEachMeanPixel(image, [&](uint8_t* out, const uint8_t* p, const int* m, int x, int y) {
        if (std::abs(PixelLightness(p) - MeanLightness(m)) >= threshold) return;
        const uint8_t* b = blend->ScanLine(y) + 3 * x;
        for (int c = 0; c < 3; ++c) out[c] = uint8_t(Clamp255(p[c] * (255 - effect) / 255 + b[c] * effect / 255));
    });
}

void AirBrush(TDibGraphic& image, int32_t v1, int32_t v2, int32_t v3) {
    if (!IsRgb24(image)) return;
    TDibGraphic smooth;
    smooth.Assign(&image);
    ForEachMeanPixel(smooth, [&](uint8_t* out, const uint8_t* p, const int* m, int, int) {
        if (std::abs(PixelLightness(p) - MeanLightness(m)) < 255)
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(m[c]);
    });
    const int h0 = int(uint32_t(v1) & 0xFFFF), dh = int(uint32_t(v1) >> 16);
    const int l0 = int(uint32_t(v2) & 0xFFFF), dl = int(uint32_t(v2) >> 16);
    const int s0 = int(uint32_t(v3) & 0xFFFF), ds = int(uint32_t(v3) >> 16);
    const int width = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        const uint8_t* smoothRow = smooth.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* px = row + 3 * x;
            const THls hls = RgbToHls(px[2] & 240, px[1] & 240, px[0] & 240);
            if (h0 - dh < hls.H && hls.H < h0 + dh && l0 - dl < hls.L && hls.L < l0 + dl && s0 - ds < hls.S &&
                hls.S < s0 + ds)
                std::memcpy(px, smoothRow + 3 * x, 3);
        }
    }
}

namespace {

struct TDescreenKernel {
    uint8_t w[5][5]; // [row][column], top-left first
    int divisor;
};

constexpr TDescreenKernel DescreenKernels[3] = {
    {{{0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 2, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}}, 21},
    {{{1, 1, 1, 1, 1}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 1, 2, 1, 1}, {1, 1, 1, 1, 1}}, 31},
    {{{1, 1, 2, 1, 1}, {1, 3, 0, 1, 1}, {2, 0, 3, 0, 2}, {1, 3, 0, 1, 1}, {1, 1, 2, 1, 1}}, 31},
};

template <int Mode>
void DeScreenMode(TDibGraphic& image) {
    constexpr TDescreenKernel k = DescreenKernels[Mode];
    const int rowBytes = 3 * image.Width();
    std::vector<uint16_t> acc(static_cast<size_t>(rowBytes));
    ForEachFiveRow(image, [&](uint8_t* out, const uint8_t* const* rows, int) {
        std::fill(acc.begin(), acc.end(), uint16_t(0));
        for (int dy = 0; dy < 5; ++dy) {
            const uint8_t* r = rows[dy];
            for (int p = 6; p < rowBytes - 6; ++p)
                acc[p] = uint16_t(acc[p] + k.w[dy][0] * r[p - 6] + k.w[dy][1] * r[p - 3] + k.w[dy][2] * r[p] +
                                  k.w[dy][3] * r[p + 3] + k.w[dy][4] * r[p + 6]);
        }
        // The weights add up to the divisor, so the quotient never passes 255.
        for (int p = 6; p < rowBytes - 6; ++p) out[p] = uint8_t(acc[p] / k.divisor);
    });
}

} // namespace

void DeScreen5x5(TDibGraphic& image, int mode) {
    if (!IsRgb24(image)) return;
    if (mode == 0)
        DeScreenMode<0>(image);
    else if (mode == 1)
        DeScreenMode<1>(image);
    else
        DeScreenMode<2>(image);
}

} // namespace lumora
