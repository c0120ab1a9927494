// Small 24-bit images painted from a function, for the measurement and
// correction tests.
#pragma once

#include "image/DibGraphic.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace lumora::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::unique_ptr<TDibGraphic> PaintImage(int width, int height,
                                               const std::function<Rgb(int x, int y)>& paint) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const Rgb c = paint(x, y);
            row[3 * x] = uint8_t(c.b);
            row[3 * x + 1] = uint8_t(c.g);
            row[3 * x + 2] = uint8_t(c.r);
        }
    }
    return image;
}

// Same size, same format and the same bytes in every row (padding aside).
inline bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.ImageFormat() != b.ImageFormat())
        return false;
    const size_t rowBytes = (size_t(a.Width()) * size_t(a.BitCount()) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0) return false;
    return true;
}

inline Rgb PixelAt(const TDibGraphic& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

} // namespace lumora::test
