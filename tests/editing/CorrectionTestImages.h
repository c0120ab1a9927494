// Small 24-bit images painted from a function, for the measurement and
// correction tests.
#pragma once

#include "image/DibGraphic.h"

#include <array>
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

inline Rgb PixelAt(const TDibGraphic& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

} // namespace lumora::test
