// The JPEG compression wizard's choices and its trial compression. The
// viewer keeps the choices between uses and stores them ("JPGwiz1").
#pragma once

#include "image/DibGraphic.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

enum TJpegSmoothing : int { jsStandard = 0, jsParametric = 1, jsClean = 2 };

struct TJpegWizardSettings {
    bool Progressive = false;
    bool Subsample = false;
    int Smoothing = jsStandard; // TJpegSmoothing
    int Strength = 0;           // 0..255
    int Factor = 48;            // compression factor 1..255
};

struct TJpegWizardResult {
    std::vector<uint8_t> Stream; // the compressed file
    int64_t RawSize = 0;         // width × height × 3
    bool Done = false;
};

// The wizard's Test on a copy of the picture (24 bits) held in preview:
// with a strength, "Parametric" defocuses (255 − strength) and "Clean"
// smooths edge-preservingly (threshold 255, effect strength) first;
// "Standard" hands the strength to the encoder as its smoothing. Encoded by
// compression factor (optimised, floating-point DCT) and decoded back into
// preview.
TJpegWizardResult JpegWizardCompress(TDibGraphic& preview, const TJpegWizardSettings& settings);

// "File size: " + size + " bytes".
std::string JpegFileSizeText(int64_t size);
// "Compression ratio: " + raw / size with two decimals (truncated) + " to 1".
std::string JpegCompressionRatioText(int64_t raw, int64_t size);

} // namespace lumora
