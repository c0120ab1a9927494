// The source picture of the in-process benches: a 24-bit picture of diagonal
// bands with grain from a fixed seed, so every run measures the same pixels.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <memory>
#include <random>

namespace lumora::bench {

// Made once per size on first use.
template <int Width, int Height> const TDibGraphic& NoisyPicture() {
    static const std::unique_ptr<TDibGraphic> image = [] {
        auto im = std::make_unique<TDibGraphic>();
        im->NewImage(Width, Height, ifRGB24);
        std::mt19937 gen(5);
        for (int y = 0; y < Height; ++y) {
            uint8_t* row = im->ScanLine(y);
            for (int x = 0; x < 3 * Width; ++x)
                row[x] = uint8_t((x / 7 + y / 5) * 3 + gen() % 32);
        }
        return im;
    }();
    return *image;
}

} // namespace lumora::bench
