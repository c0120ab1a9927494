// Helpers shared by the neighbourhood filters (not part of the library's
// public interface): the 24-bit check, a ring of copied source rows and
// the integer lightness of a pixel.
#pragma once

#include "image/DibGraphic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumora::filters {

// Filters work on non-empty 24-bit rasters only; anything else is left alone.
inline bool IsRgb24(const TDibGraphic& image) {
    return !image.Empty() && image.ImageFormat() == ifRGB24 && image.Width() > 0 &&
           image.Height() > 0;
}

inline int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Lightness of the integer HLS model, 0..3600.
inline int Lightness(int r, int g, int b) {
    int mx = std::max(r, std::max(g, b));
    int mn = std::min(r, std::min(g, b));
    return ((mx + mn) * 3600 + 255) / 510;
}

// Division of 16-bit values 0..maxValue by a constant as a high multiply and
// a shift: x div divisor == (x × multiplier) >> (16 + shift). Found and
// checked for every x at compile time.
struct TMagicDivision {
    uint16_t multiplier = 0;
    int shift = -1;
};

constexpr TMagicDivision FindMagicDivision(int divisor, int maxValue) {
    for (int shift = 0; shift < 16; ++shift) {
        const uint64_t scale = uint64_t(1) << (16 + shift);
        const uint64_t m = (scale + uint64_t(divisor) - 1) / uint64_t(divisor);
        if (m > 0xFFFF) break;
        bool exact = true;
        for (uint64_t x = 0; x <= uint64_t(maxValue) && exact; ++x)
            exact = (x * m) >> (16 + shift) == x / uint64_t(divisor);
        if (exact) return {uint16_t(m), shift};
    }
    return {};
}

// Copies of source rows, kept while the rows themselves are overwritten.
// Each slot holds one row's bytes with `pad` bytes in front and at least
// `pad` + 32 bytes behind (zero unless the caller fills them), so vector
// loads a little past either end stay inside the buffer. Row y lives in slot
// y mod slots.
class TRowRing {
public:
    TRowRing(int slots, int rowBytes, int pad)
        : slots_(slots), rowBytes_(rowBytes), pad_(pad),
          slotBytes_(size_t(rowBytes) + 2 * size_t(pad) + 32),
          data_(slotBytes_ * size_t(slots), 0) {}

    // The start of row y's bytes (after the front padding).
    uint8_t* Row(int y) { return data_.data() + size_t(y % slots_) * slotBytes_ + pad_; }

    // Copies image row y into its slot; with pixelPad, repeats the row's
    // first and last pixel over the padding (whole pixels, pad div 3 of them).
    void Load(const TDibGraphic& image, int y, bool pixelPad = false) {
        uint8_t* dst = Row(y);
        std::memcpy(dst, image.ScanLine(y), size_t(rowBytes_));
        if (pixelPad && rowBytes_ >= 3) {
            for (int k = 3; k <= pad_; k += 3) {
                std::memcpy(dst - k, dst, 3);
                std::memcpy(dst + rowBytes_ + k - 3, dst + rowBytes_ - 3, 3);
            }
        }
    }

private:
    int slots_;
    int rowBytes_;
    int pad_;
    size_t slotBytes_;
    std::vector<uint8_t> data_;
};

} // namespace lumora::filters
