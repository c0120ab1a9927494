// Builds Photo CD image packs for tests: the two header sectors and the three
// base resolutions, encoded from a 768 × 512 picture with the forward
// PhotoYCC transform (luma / 1.3584, chroma centred on 156 and 137, chroma
// averaged over 2 × 2 blocks).
#pragma once

#include "image/DibGraphic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumora::test {

struct PcdFixtureOptions {
    int rotation = 0; // low two bits of the attribute byte
    int medium = 8;   // synthetic image
    std::string scannerVendor = "ACME";
    std::string scannerProduct = "Film 9";
    std::string photofinisher = "Lab One"; // "" leaves the field unset (0xFF)
    std::string rightsFile;                // "" for none
};

inline uint8_t PcdClamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// picture must be 768 × 512, 24-bit.
inline std::vector<uint8_t> MakePcdFile(const TDibGraphic& picture, const PcdFixtureOptions& o = {}) {
    std::vector<uint8_t> file(96 * 2048 + 768 * 512 * 3 / 2, 0);
    std::memset(file.data(), 0xFF, 2048);
    std::memcpy(file.data() + 0x800, "PCD_IPI", 7);
    file[0x813] = uint8_t(o.medium);
    std::memcpy(file.data() + 0x828, o.scannerVendor.data(), std::min<size_t>(o.scannerVendor.size(), 20));
    std::memcpy(file.data() + 0x83C, o.scannerProduct.data(), std::min<size_t>(o.scannerProduct.size(), 16));
    if (o.photofinisher.empty())
        std::memset(file.data() + 0x8A3, 0xFF, 60);
    else
        std::memcpy(file.data() + 0x8A3, o.photofinisher.data(), std::min<size_t>(o.photofinisher.size(), 60));
    file[0x949] = o.rightsFile.empty() ? 0xFF : 1;
    std::memcpy(file.data() + 0x94A, o.rightsFile.data(), std::min<size_t>(o.rightsFile.size(), 12));
    file[0xE02] = uint8_t(o.rotation & 3);

    const int sectors[3] = {4, 23, 96};
    for (int r = 0; r < 3; ++r) {
        const int w = 192 << r, h = 128 << r, step = 768 / w;
        // Box-average the picture down to this resolution, as R, G, B doubles.
        std::vector<double> rgb(size_t(w) * h * 3, 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx) {
                        uint32_t c = picture.GetPixel(x * step + dx, y * step + dy);
                        double* p = &rgb[(size_t(y) * w + x) * 3];
                        p[0] += double((c >> 16) & 255) / (step * step);
                        p[1] += double((c >> 8) & 255) / (step * step);
                        p[2] += double(c & 255) / (step * step);
                    }
        auto luma = [&](int x, int y) {
            const double* p = &rgb[(size_t(y) * w + x) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        uint8_t* out = file.data() + size_t(sectors[r]) * 2048;
        for (int g = 0; g < h / 2; ++g) {
            for (int k = 0; k < 2; ++k)
                for (int x = 0; x < w; ++x) *out++ = PcdClamp(luma(x, 2 * g + k) / 1.3584);
            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < w / 2; ++j) {
                    double sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            int x = 2 * j + dx, y = 2 * g + dy;
                            const double* p = &rgb[(size_t(y) * w + x) * 3];
                            double l = luma(x, y);
                            sum += channel == 0 ? (p[2] - l) / 2.2179 : (p[0] - l) / 1.8215;
                        }
                    *out++ = PcdClamp((channel == 0 ? 156 : 137) + sum / 4);
                }
        }
    }
    return file;
}

// A smooth 768 × 512 picture within the colours PhotoYCC holds.
inline void MakePcdSourcePicture(TDibGraphic& picture) {
    picture.NewImage(768, 512, ifRGB24);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 768; ++x) {
            double fx = x / 767.0, fy = y / 511.0;
            picture.SetPixel(x, y,
                             MakeColor(uint8_t(40 + 170 * fx), uint8_t(60 + 120 * fy),
                                       uint8_t(90 + 80 * std::sin(6.28 * (fx + fy)))));
        }
}

} // namespace lumora::test
