// The viewer's editing state shared by the point operations, filters and
// automatic corrections: channel tables, wide balance tables, the parameter
// triple, the compositing buffer and the values remembered for the run.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <memory>
#include <random>

namespace lumora {

// Channel numbers of the tables: 0 red, 1 green, 2 blue.
enum TChannel : int { chRed = 0, chGreen = 1, chBlue = 2 };

class TEditingState {
public:
    TEditingState();

    // Byte tables applied by the appliers, one per channel; identity at start.
    uint8_t LUT_R[256];
    uint8_t LUT_G[256];
    uint8_t LUT_B[256];
    // Wide balance tables (SetBrightLUTex); only the red one is read.
    uint16_t WideLUT_R[256];
    uint16_t WideLUT_G[256];
    uint16_t WideLUT_B[256];

    // The parameter triple left by the filter dialog or set by a batch line.
    int V1 = 0;
    int V2 = 0;
    int V3 = 0;

    // Centre of the colour box (hue, lightness, saturation 0..3600) of the
    // colour picked last in the filter dialog; the colour-selection
    // operations pack their band widths with it.
    int BoxH0 = 0;
    int BoxL0 = 0;
    int BoxS0 = 0;

    // The compositing buffer (Duplicate / Swap); empty until filled.
    std::unique_ptr<TDibGraphic> Buffer;

    // Values remembered until the program ends.
    int PosterizeLevel = 3;
    int WhiteBalanceValue = 0;
    int ScreenGamma = 100; // 100: no correction

    // Table of a channel (0 red, 1 green, 2 blue; anything else: blue).
    uint8_t* Lut(int ch) { return ch == chRed ? LUT_R : ch == chGreen ? LUT_G : LUT_B; }
    const uint8_t* Lut(int ch) const { return ch == chRed ? LUT_R : ch == chGreen ? LUT_G : LUT_B; }
    uint16_t* WideLut(int ch) {
        return ch == chRed ? WideLUT_R : ch == chGreen ? WideLUT_G : WideLUT_B;
    }
    const uint16_t* WideLut(int ch) const {
        return ch == chRed ? WideLUT_R : ch == chGreen ? WideLUT_G : WideLUT_B;
    }

    // True when the buffer holds a 24-bit image of the given image's size
    // and the image itself is 24-bit.
    bool BufferMatches(const TDibGraphic& image) const;

    // The noise generator: uniform in [0, 1); reseed for repeatable runs.
    void SeedRandom(uint64_t seed) { random_.seed(seed); }
    double Random() { return double(random_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 random_;
};

// Brings a palette image to 24 bits per pixel (blue-green-red); 24-bit and
// empty images are left as they are.
void ForceRGB24(TDibGraphic& image);

} // namespace lumora
