// TPixelConverter: converts rows of pixels between colour schemes and sample
// depths (indexed, grey, RGB/BGR with or without alpha, CMYK, Lab; 1 to 16
// bits per sample; interleaved or planar sources).
//
// The row converter is chosen once per change of settings, not per row.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>

namespace lumora {

enum TColorScheme : uint8_t {
    schemeIndexed = 1,
    schemeGray = 2,
    schemeGrayAlpha = 3,
    schemeRGB = 4,
    schemeRGBA = 5,
    schemeBGR = 6,
    schemeBGRA = 7,
    schemeCMY = 8,
    schemeCMYK = 9,
    schemeLab = 10,
};

// Option bits of either side.
enum TConvertOption : uint8_t {
    coAlpha = 0x01,            // has alpha (derived from the scheme)
    coApplyGamma = 0x02,       // target: pass 8-bit results through the gamma table
    coNeedByteSwap = 0x04,     // source: 16-bit samples stored in the other byte order
    coLabByteRange = 0x08,     // source, Lab: lightness scaled to 0..255
    coLabChromaOffset = 0x10,  // source, Lab: a and b stored with an offset of 128
};

// How a colour map handed to MakeIndexedPalette is laid out.
enum class TColorMapLayout {
    Interleaved8x3,  // red, green, blue bytes per entry
    Interleaved8x4,  // red, green, blue, unused
    Interleaved16x3, // three 16-bit words per entry
    Planar8,         // all reds, then all greens, then all blues (bytes)
    Planar16,        // the same with 16-bit words
};

class TPixelConverter {
public:
    TPixelConverter();

    void SetSourceBitsPerSample(int bits);
    void SetTargetBitsPerSample(int bits);
    void SetSourceSamplesPerPixel(int samples);
    void SetTargetSamplesPerPixel(int samples);
    void SetSourceColorScheme(TColorScheme scheme);
    void SetTargetColorScheme(TColorScheme scheme);
    void SetSourceOptions(uint8_t options);
    void SetTargetOptions(uint8_t options);
    void SetSubsampling(int horizontal, int vertical);

    int SourceBitsPerSample() const { return sourceBits_; }
    int TargetBitsPerSample() const { return targetBits_; }
    int SourceSamplesPerPixel() const { return sourceSamples_; }
    int TargetSamplesPerPixel() const { return targetSamples_; }
    TColorScheme SourceColorScheme() const { return sourceScheme_; }
    TColorScheme TargetColorScheme() const { return targetScheme_; }
    uint8_t SourceOptions() const { return sourceOptions_; }
    uint8_t TargetOptions() const { return targetOptions_; }
    bool SettingsChanged() const { return changed_; }

    // The table applied to 8-bit results with coApplyGamma (identity at start).
    uint8_t* GammaTable() { return gamma_; }
    // Fills the gamma table with v -> 255 × (v / 255)^(1 / gamma).
    void SetGamma(double gamma);

    // Converts count pixels. sources holds one pointer per plane (planes = 1:
    // interleaved samples; 3 or 4: one plane per component). mask starts at
    // 0x80 and rotates right after each pixel; pixels whose bit is 0 are skipped.
    void ConvertLine(const void* const* sources, void* target, int count, uint8_t mask = 0xFF, int planes = 1);

    // A palette from a colour map of entryCount entries (at most 256 used),
    // resampled to 2^target bits entries when the source and target depths differ.
    TPalette MakeIndexedPalette(const void* colorMap, int entryCount, TColorMapLayout layout);
    // 2^min(target bits × target samples, 8) evenly spaced greys; reversed when minIsWhite.
    TPalette MakeGrayPalette(bool minIsWhite);

private:
    using RowFunction = void (TPixelConverter::*)(const void* const*, uint8_t*, int, uint8_t, int);

    void SelectConverter();
    void IndexCopy(const void* const*, uint8_t*, int, uint8_t, int);
    void GrayAlphaConvert(const void* const*, uint8_t*, int, uint8_t, int);
    void RgbConvert(const void* const*, uint8_t*, int, uint8_t, int);
    void CmykConvert(const void* const*, uint8_t*, int, uint8_t, int);
    void LabConvert(const void* const*, uint8_t*, int, uint8_t, int);

    bool changed_ = true;
    int sourceBits_ = 8;
    int targetBits_ = 8;
    int sourceSamples_ = 3;
    int targetSamples_ = 3;
    uint8_t gamma_[256];
    int subsampleX_ = 1;
    int subsampleY_ = 1;
    TColorScheme sourceScheme_ = schemeRGB;
    TColorScheme targetScheme_ = schemeBGR;
    RowFunction converter_ = nullptr;
    bool reverseOrder_ = false;
    uint8_t sourceOptions_ = 0;
    uint8_t targetOptions_ = 0;
};

} // namespace lumora
