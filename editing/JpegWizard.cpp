/*
 * Runs one trial of the JPEG wizard on the preview. The settings pick an optional pre-smoothing,
 * then the preview is encoded by compression factor. The produced bytes are decoded back into the
 * same preview, so afterwards the preview shows the compressed result. The returned result holds
 * the encoded bytes and the raw size used by the ratio text.
 */
#include "editing/JpegWizard.h"

#include "common/Stream.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "image/JpegImage.h"

#include <algorithm>

namespace lumora {

TJpegWizardResult JpegWizardCompress(TDibGraphic& preview, const TJpegWizardSettings& settings) {
    TJpegWizardResult result;
    if (preview.Empty()) return result;
    // Strength is clamped to 0..255; 0 skips both pre-filters and gives the encoder no smoothing.
    const int strength = std::clamp(settings.Strength, 0, 255);
    if (strength != 0) {
        if (settings.Smoothing == jsParametric)
            DeFocus(preview, 255 - strength);
        else if (settings.Smoothing == jsClean)
            SharpGaussianBlur5x5(preview, 255, strength);
    }
    TJpegImage jpeg;
    jpeg.SetProgressive(settings.Progressive);
    jpeg.CompressByFactor(preview, settings.Subsample, true,
                          settings.Smoothing == jsStandard ? strength : 0,
                          std::clamp(settings.Factor, 1, 255), true);
    result.Stream = jpeg.Data().Data();
    result.RawSize = int64_t(preview.Width()) * preview.Height() * 3;
    TMemoryStream back(result.Stream);
    TJpegImage decoder;
    decoder.Decode(back, preview);
    result.Done = true;
    return result;
}

std::string JpegFileSizeText(int64_t size) {
    return "File size: " + std::to_string(size) + " bytes";
}

std::string JpegCompressionRatioText(int64_t raw, int64_t size) {
    // A zero or negative size prints the label alone instead of dividing by zero.
    if (size <= 0) return "Compression ratio:";
    // Integer hundredths, truncated: raw 1000, size 300 give 300 + 33 = 333, shown as 3.33; raw
    // 1030, size 1000 give 103, where the padding zero makes it 1.03.
    const int64_t hundredths = raw / size * 100 + (raw % size) * 100 / size;
    const int64_t frac = hundredths % 100;
    return "Compression ratio: " + std::to_string(hundredths / 100) + "." + (frac < 10 ? "0" : "") +
           std::to_string(frac) + " to 1";
}

} // namespace lumora
