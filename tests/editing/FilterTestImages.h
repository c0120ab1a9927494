// Small 24-bit fixtures for the filter tests: random, uniform and
// hand-painted images, and a plain byte grid view for reference code.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace lumora::test {

// The image's bytes, top row first, 3 × width per row (no padding).
struct TBytes {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> b;
    int At(int x, int y, int ch) const { return b[(size_t(y) * width + x) * 3 + ch]; }
    uint8_t& Ref(int x, int y, int ch) { return b[(size_t(y) * width + x) * 3 + ch]; }
    bool operator==(const TBytes&) const = default;
};

// gtest output: the size and the first differing position are what matter,
// so print the size and a short prefix.
inline void PrintTo(const TBytes& bytes, std::ostream* os) {
    *os << bytes.width << "x" << bytes.height << " [";
    for (size_t i = 0; i < bytes.b.size() && i < 24; ++i)
        *os << (i ? " " : "") << int(bytes.b[i]);
    *os << (bytes.b.size() > 24 ? " ...]" : "]");
}

inline TBytes ToBytes(const TDibGraphic& image) {
    TBytes r;
    r.width = image.Width();
    r.height = image.Height();
    r.b.resize(size_t(r.width) * r.height * 3);
    for (int y = 0; y < r.height; ++y)
        std::memcpy(&r.b[size_t(y) * r.width * 3], image.ScanLine(y), size_t(r.width) * 3);
    return r;
}

inline std::unique_ptr<TDibGraphic> FromBytes(const TBytes& bytes) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(bytes.width, bytes.height, ifRGB24);
    for (int y = 0; y < bytes.height; ++y)
        std::memcpy(image->ScanLine(y), &bytes.b[size_t(y) * bytes.width * 3],
                    size_t(bytes.width) * 3);
    return image;
}

inline TBytes RandomBytes(int width, int height, uint32_t seed) {
    TBytes r;
    r.width = width;
    r.height = height;
    r.b.resize(size_t(width) * height * 3);
    std::mt19937 gen(seed);
    for (auto& v : r.b)
        v = uint8_t(gen());
    return r;
}

// A smooth gradient with some noise: closer to a photograph than noise is.
inline TBytes PhotoLikeBytes(int width, int height, uint32_t seed) {
    TBytes r = RandomBytes(width, height, seed);
    std::mt19937 gen(seed + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                r.Ref(x, y, c) = uint8_t((x * 5 + y * 3 + c * 40) % 200 + int(gen() % 9));
    return r;
}

inline TBytes UniformBytes(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    TBytes r;
    r.width = width;
    r.height = height;
    r.b.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < r.b.size(); i += 3) {
        r.b[i] = blue;
        r.b[i + 1] = green;
        r.b[i + 2] = red;
    }
    return r;
}

} // namespace lumora::test
