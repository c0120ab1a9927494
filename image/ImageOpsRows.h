// Row-level helpers shared by the pixel operations: packed index access,
// palette lookups, expansion of any row to BGR or grey bytes.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageErrors.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace lumora::ops {

// Index x of a 1-, 4- or 8-bit row.
inline int GetIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
        return row[x];
    }
}

inline void SetIndex(uint8_t* row, int x, int bits, int index) {
    switch (bits) {
    case 1: {
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (index & 1) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
        break;
    default:
        row[x] = uint8_t(index);
        break;
    }
}

// Brightness 0..255 of a colour (weights 0.299, 0.587, 0.114).
inline uint8_t Luma(int red, int green, int blue) {
    return uint8_t((red * 19595 + green * 38470 + blue * 7471 + 32768) >> 16);
}

inline bool IsGrayPalette(const TPalette& palette) {
    for (int i = 0; i < palette.palNumEntries; ++i) {
        const TRgbQuad& q = palette.palPalEntry[i];
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}

// An 8-bit image whose index i is the grey i: its rows are grey bytes as they are.
inline bool IsPlainGray8(const TDibGraphic& image) {
    if (image.BitCount() != 8 || image.Palette().palNumEntries != 256) return false;
    for (int i = 0; i < 256; ++i) {
        const TRgbQuad& q = image.Palette().palPalEntry[i];
        if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i) return false;
    }
    return true;
}

// Palette images whose colours are all grey are handled as one-channel grey.
inline bool HandledAsGray(const TDibGraphic& image) {
    return image.ImageFormat() != ifRGB24 && IsGrayPalette(image.Palette());
}

// Lookup tables of a palette, indexed by pixel index (entries past the
// palette are black).
struct TPaletteLut {
    uint8_t blue[256]{}, green[256]{}, red[256]{}, gray[256]{};
    explicit TPaletteLut(const TPalette& palette) {
        for (int i = 0; i < palette.palNumEntries && i < 256; ++i) {
            const TRgbQuad& q = palette.palPalEntry[i];
            blue[i] = q.rgbBlue, green[i] = q.rgbGreen, red[i] = q.rgbRed;
            gray[i] = Luma(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
};

// Pixels x0 .. x0 + count − 1 of row y as BGR triples (out: 3 × count bytes).
inline void ExpandRowBgr(const TDibGraphic& image, const TPaletteLut& lut, int y, int x0, int count,
                         uint8_t* out) {
    const uint8_t* row = image.ScanLine(y);
    int bits = image.BitCount();
    if (bits == 24) {
        std::memcpy(out, row + 3 * size_t(x0), 3 * size_t(count));
        return;
    }
    if (bits == 8) {
        const uint8_t* p = row + x0;
        for (int i = 0; i < count; ++i) {
            int v = p[i];
            out[0] = lut.blue[v], out[1] = lut.green[v], out[2] = lut.red[v];
            out += 3;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        int v = GetIndex(row, x0 + i, bits);
        out[0] = lut.blue[v], out[1] = lut.green[v], out[2] = lut.red[v];
        out += 3;
    }
}

// Pixels x0 .. x0 + count − 1 of row y of a palette image as grey bytes.
inline void ExpandRowGray(const TDibGraphic& image, const TPaletteLut& lut, int y, int x0,
                          int count, uint8_t* out) {
    const uint8_t* row = image.ScanLine(y);
    int bits = image.BitCount();
    if (bits == 8) {
        const uint8_t* p = row + x0;
        for (int i = 0; i < count; ++i)
            out[i] = lut.gray[p[i]];
        return;
    }
    if (bits == 24) {
        const uint8_t* p = row + 3 * size_t(x0);
        for (int i = 0; i < count; ++i, p += 3)
            out[i] = Luma(p[2], p[1], p[0]);
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = lut.gray[GetIndex(row, x0 + i, bits)];
}

inline void CheckNotEmpty(const TDibGraphic& image) {
    if (image.Empty() || image.Width() <= 0 || image.Height() <= 0)
        throw EZudeveraError("The image is empty");
}

// A new raster with the resolution of model.
inline std::unique_ptr<TDibGraphic> NewLike(const TDibGraphic& model, int width, int height,
                                            TImageFormat format, const TPalette* palette) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, format, palette);
    image->SetPelsPerMeter(model.InfoHeader().biXPelsPerMeter, model.InfoHeader().biYPelsPerMeter);
    return image;
}

// The source as a one-channel grey (plain 8-bit) or 24-bit raster: the
// source itself when it already is one, else a converted copy kept in holder.
const TDibGraphic& AsDirect(const TDibGraphic& source, std::unique_ptr<TDibGraphic>& holder);

} // namespace lumora::ops
