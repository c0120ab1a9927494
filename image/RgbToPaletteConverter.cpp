/*
 * Returns the palette index nearest to a colour by squared RGB distance, with blue in the low
 * byte, green above it and red above that. Each colour has one cache slot, chosen by color modulo
 * CacheSlots: a hit skips the palette scan, and a miss scans and then overwrites the slot.
 */
#include "image/RgbToPaletteConverter.h"

namespace lumora {

TRgbToPaletteConverter::TRgbToPaletteConverter(const TPalette& palette) : palette_(palette) {}

int TRgbToPaletteConverter::NearestIndex(uint32_t color) {
    // Colours 5 and 1025 share slot 5, so they evict each other.
    Slot& slot = cache_[color % CacheSlots];
    // An index of -1 marks an unused slot, so a colour of 0 is not taken as cached.
    if (slot.index >= 0 && slot.color == color) {
        ++hits_;
        return slot.index;
    }
    ++misses_;
    int blue = int(color & 0xFF), green = int((color >> 8) & 0xFF), red = int((color >> 16) & 0xFF);
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < palette_.palNumEntries; ++i) {
        const TRgbQuad& e = palette_.palPalEntry[i];
        int db = blue - e.rgbBlue, dg = green - e.rgbGreen, dr = red - e.rgbRed;
        int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            // Nothing beats a distance of zero. The strict comparison above keeps the lower index
            // on ties.
            if (d == 0) break;
        }
    }
    slot.color = color;
    slot.index = best;
    return best;
}

} // namespace lumora
