/*
 * Turns a decoded image into a thumbnail picture and then into its stored form. ComposeThumb
 * starts from BlankThumb's 24-bit background fill and asks FitInto for the image's size inside a
 * 1-pixel border. It then copies source pixels by nearest neighbour: ColumnMap gives the source
 * column of each target column once, SourceRow the source row of each target row, and SourcePixel
 * turns palette pixels into blue, green, red. ToStoredPicture maps the result onto
 * ThumbReferencePalette when the settings ask for palette pictures.
 */
#include "explorer/ThumbPicture.h"

#include "image/ImageOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// round(a × b / c) for positive values, halves away from zero, exact.
int64_t RoundedQuotient(int64_t a, int64_t b, int64_t c) {
    // Adding c before dividing by 2c rounds halves up: a = 3, b = 1, c = 2 gives (6 + 2) / 4 = 2
    // for 1.5.
    return (2 * a * b + c) / (2 * c);
}

// Source column positions for every target column, so the row loop only copies.
std::vector<int> ColumnMap(int targetWidth, int sourceWidth, bool reduce) {
    std::vector<int> map(static_cast<size_t>(targetWidth));
    // Reducing puts the first and last target columns on the first and last source columns: 3
    // targets over 11 sources give 0, 5, 10. A single target column takes column 0, which also
    // keeps the divisor off zero. Otherwise columns repeat or drop: 4 targets over 2 sources give
    // 0, 0, 1, 1.
    for (int x = 0; x < targetWidth; ++x) {
        int64_t sx = reduce
                         ? (targetWidth > 1 ? int64_t(sourceWidth - 1) * x / (targetWidth - 1) : 0)
                         : int64_t(x) * sourceWidth / targetWidth;
        map[size_t(x)] = int(std::min<int64_t>(sx, sourceWidth - 1));
    }
    return map;
}

// The reducing rule here divides by targetHeight, not targetHeight − 1: 2 target rows over 11
// source rows give rows 0 and 5.
int SourceRow(int y, int targetHeight, int sourceHeight, bool reduce) {
    int64_t sy = reduce ? int64_t(sourceHeight - 1) * y / targetHeight
                        : int64_t(y) * sourceHeight / targetHeight;
    return int(std::min<int64_t>(sy, sourceHeight - 1));
}

// Pixel x of a source row as blue, green, red.
inline void SourcePixel(const uint8_t* row, int x, int bits, const TRgbQuad* table, uint8_t* out) {
    // A 24-bit row already holds blue, green, red, so the three bytes are copied as they are.
    if (bits == 24) {
        std::memcpy(out, row + 3 * size_t(x), 3);
        return;
    }
    int index;
    switch (bits) {
    case 8:
        index = row[x];
        break;
    case 4:
        // Two pixels per byte with the even pixel in the high nibble: x = 5 reads the low nibble
        // of byte 2.
        index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        break;
    default:
        // Any other bit count is read as one bit per pixel, the leftmost pixel in the high bit: x
        // = 10 reads bit 5 of byte 1.
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    const TRgbQuad& q = table[index];
    out[0] = q.rgbBlue;
    out[1] = q.rgbGreen;
    out[2] = q.rgbRed;
}

void Fill(TDibGraphic& picture, ThumbRgb background) {
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = background.blue;
            row[3 * x + 1] = background.green;
            row[3 * x + 2] = background.red;
        }
    }
}

} // namespace

FittedSize FitInto(int w, int h, int bw, int bh) {
    // Any side below 1 gives the 1 × 1 minimum before anything is divided.
    if (w < 1 || h < 1 || bw < 1 || bh < 1) return {1, 1};
    int64_t dw = w, dh = h;
    // Doubling keeps the aspect ratio exact: 10 × 20 in a 98 × 73 box becomes 20 × 40, then 40 ×
    // 80, and stops because 80 is not below 73.
    while (dw < bw && dh < bh) {
        dw *= 2;
        dh *= 2;
    }
    int64_t width, height;
    // The longer side fills its box side: 40 × 80 in 98 × 73 gives a width of (2 × 40 × 73 + 80) /
    // 160 = 37 and a height of 73.
    if (dh < dw) {
        height = RoundedQuotient(dh, bw, dw);
        width = bw;
    } else {
        width = RoundedQuotient(dw, bh, dh);
        height = bh;
    }
    // In a box that is not square the other side can still overflow: 100 × 90 in 98 × 50 first
    // gives 98 × 88, then the height is fitted to 50 and the width rounds to 56.
    if (width > bw) {
        height = RoundedQuotient(height, bw, width);
        width = bw;
    }
    if (height > bh) {
        width = RoundedQuotient(width, bh, height);
        height = bh;
    }
    // The clamp gives a 100000 × 1 strip in 98 × 98 a height of 1 where its quotient rounds to 0.
    return {int(std::clamp<int64_t>(width, 1, bw)), int(std::clamp<int64_t>(height, 1, bh))};
}

std::unique_ptr<TDibGraphic> BlankThumb(ThumbSize size, ThumbRgb background) {
    auto picture = std::make_unique<TDibGraphic>();
    picture->NewImage(size.width, size.height, ifRGB24);
    Fill(*picture, background);
    return picture;
}

std::unique_ptr<TDibGraphic> ComposeThumb(const TDibGraphic& image, ThumbSize size,
                                          ThumbRgb background) {
    auto picture = BlankThumb(size, background);
    // An empty or sizeless image leaves only the background picture.
    if (image.Empty() || image.Width() < 1 || image.Height() < 1) return picture;
    const int w = image.Width(), h = image.Height();
    // The smaller box keeps at least a 1-pixel background edge; a 56-pixel fit on a 100-pixel
    // picture gets left = (100 − 56) / 2 = 22.
    const FittedSize fit = FitInto(w, h, size.width - 2, size.height - 2);
    const int left = (size.width - fit.width) / 2, top = (size.height - fit.height) / 2;
    const int bits = image.BitCount();
    // Only 8- and 24-bit sources that are wider and taller than the whole picture use the reducing
    // rule.
    const bool reduce = (bits == 8 || bits == 24) && w > size.width && h > size.height;
    const std::vector<int> columns = ColumnMap(fit.width, w, reduce);
    const TRgbQuad* table = image.ColorTable();
    for (int y = 0; y < fit.height; ++y) {
        const uint8_t* src = image.ScanLine(SourceRow(y, fit.height, h, reduce));
        uint8_t* dst = picture->ScanLine(top + y) + 3 * size_t(left);
        if (bits == 24) {
            for (int x = 0; x < fit.width; ++x)
                std::memcpy(dst + 3 * x, src + 3 * size_t(columns[size_t(x)]), 3);
        } else {
            for (int x = 0; x < fit.width; ++x)
                SourcePixel(src, columns[size_t(x)], bits, table, dst + 3 * x);
        }
    }
    return picture;
}

const TPalette& ThumbReferencePalette() {
    static const TPalette palette = [] {
        TPalette p;
        p.palNumEntries = 256;
        int n = 0;
        // The cube takes entries 0 to 215 in steps of 51 per channel, 0 to 255, with blue changing
        // fastest.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.palPalEntry[n++] =
                        TRgbQuad{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0};
        // Greys between the cube's steps, so flat grey backgrounds stay flat.
        for (int i = 0; i < 20; ++i) {
            // These greys are 8, 20, …, 116 and then, with the extra 3, 131, 143, …, 239, in
            // entries 216 to 235.
            const auto v = uint8_t(8 + i * 12 + (i >= 10 ? 3 : 0));
            p.palPalEntry[n++] = TRgbQuad{v, v, v, 0};
        }
        return p;
    }();
    return palette;
}

std::unique_ptr<TDibGraphic> ToStoredPicture(std::unique_ptr<TDibGraphic> picture,
                                             const ThumbSettings& settings) {
    // On other displays the picture is returned unchanged; otherwise ReduceColorsToPalette makes a
    // new picture and the 24-bit one is freed with the parameter.
    if (!settings.PaletteDisplay()) return picture;
    auto mapped = ReduceColorsToPalette(*picture, ThumbReferencePalette(),
                                        settings.dither ? rfDiffusionDither : rfNoDither);
    return mapped;
}

} // namespace lumora
