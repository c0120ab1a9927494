// The JPEG compression wizard's settings and its trial compression.
#pragma once

#include "image/DibGraphic.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

namespace platform {
class SettingsStore;
}

enum TJpegSmoothing : int { jsStandard = 0, jsParametric = 1, jsClean = 2 };

struct TJpegWizardSettings {
    bool Progressive = false;
    bool Subsample = false;
    int Smoothing = jsStandard; // TJpegSmoothing
    int Strength = 0;           // 0..255
    int Factor = 48;            // compression factor 1..255
    bool Loaded = false;        // read from the store once
};

// The "JPGwiz1" value: progressive and subsample bytes (0/1), two bytes of
// 1, then smoothing index, strength and factor as 32-bit little-endian
// integers: 16 bytes.
constexpr const char* JpegWizardValueName = "JPGwiz1";
std::array<uint8_t, 16> EncodeJpegWizardRecord(const TJpegWizardSettings& settings);
// A record of another size gives the defaults; fields outside their ranges
// take their default.
TJpegWizardSettings DecodeJpegWizardRecord(const std::vector<uint8_t>& record);
// Reads the record on first use (Loaded stays true afterwards).
void LoadJpegWizardSettings(TJpegWizardSettings& settings, platform::SettingsStore& store);
void SaveJpegWizardSettings(const TJpegWizardSettings& settings, platform::SettingsStore& store);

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
