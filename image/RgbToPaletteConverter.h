// Nearest-colour lookup in a palette, with a 1020-slot cache of recent answers.
#pragma once

#include "image/DibGraphic.h"

namespace lumora {

class TRgbToPaletteConverter {
public:
    // palette is referenced, not owned; it must outlive the converter.
    explicit TRgbToPaletteConverter(const TPalette& palette);

    // The palette index nearest to color (squared distance; ties keep the lower index).
    int NearestIndex(uint32_t color);

    int Hits() const { return hits_; }
    int Misses() const { return misses_; }

    static constexpr int CacheSlots = 1020;

private:
    struct Slot {
        uint32_t color = 0;
        int index = -1;
    };
    const TPalette& palette_;
    Slot cache_[CacheSlots];
    int hits_ = 0;
    int misses_ = 0;
};

} // namespace lumora
