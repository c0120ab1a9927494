// Pictures for transition tests, and an exact comparison of two of them.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace lumora::test {

// 24-bit raster whose pixels carry their own position (red x, green y) and a
// mark in blue that tells the two pictures apart.
inline std::unique_ptr<TDibGraphic> Picture(int w, int h, uint8_t mark) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = mark;
            row[3 * x + 1] = uint8_t(y);
            row[3 * x + 2] = uint8_t(x);
        }
    }
    return image;
}

inline bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

} // namespace lumora::test
