/*
 * Converts a picture of 1, 4, 8 or 24 bits to 8-bit grey, carrying each pixel's rounding error to
 * its neighbours with Floyd–Steinberg weights. Luminance is kept in integer thousandths of a
 * level, and errors are stored sixteen times too large so no fractions are needed.
 */
#include "viewer/GrayReduction.h"

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

// Luminance in thousandths of a grey level (0..255000).
inline int Luma(int red, int green, int blue) {
    // The weights add up to 1000, so white (255, 255, 255) gives 255000.
    return red * 299 + green * 587 + blue * 114;
}

// 1-bit rows pack eight pixels per byte with the high bit first, 4-bit rows two per byte with the
// high nibble first; other depths read one byte per pixel.
int IndexAt(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

} // namespace

void ReduceToGray256(const TDibGraphic& source, TDibGraphic& dest) {
    const int width = source.Width(), height = source.Height();
    TDibGraphic result;
    result.NewImage(width, height, ifGray8, nullptr, source.XDpi(), source.YDpi());
    const int bits = source.BitCount();
    int paletteLuma[256] = {};
    if (bits <= 8) {
        const TPalette& pal = source.Palette();
        for (int i = 0; i < 256; ++i) {
            const TRgbQuad& q = pal.palPalEntry[i];
            paletteLuma[i] = Luma(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    // Errors carried to the current and the next row, one guard cell on each side.
    std::vector<int> current(size_t(width) + 2, 0), next(size_t(width) + 2, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = source.ScanLine(y);
        uint8_t* dst = result.ScanLine(y);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < width; ++x) {
            int value = bits == 24 ? Luma(src[3 * x + 2], src[3 * x + 1], src[3 * x])
                                   : paletteLuma[IndexAt(src, x, bits)];
            // The stored error is divided by 16 here: an error of 800 pushed right adds 5600 to
            // the neighbour, which contributes 350.
            value += current[size_t(x) + 1] / 16;
            // Rounds to the nearest level: 127500 becomes 128, and values beyond the range clamp
            // to 0 or 255.
            const int level = std::clamp((value + 500) / 1000, 0, 255);
            dst[x] = uint8_t(level);
            const int error = value - level * 1000;
            current[size_t(x) + 2] += error * 7;
            next[size_t(x)] += error * 3;
            next[size_t(x) + 1] += error * 5;
            next[size_t(x) + 2] += error;
        }
        // The swap makes the next row's errors current; the old buffer is cleared at the start of
        // the following row.
        std::swap(current, next);
    }
    dest.Assign(&result);
}

} // namespace lumora
