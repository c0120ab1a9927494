/*
 * Inverts images and reports progress through the TImageTransform base. The base Apply runs
 * ApplyOnDest into a temporary raster and copies the result back, so a subclass that overrides
 * only ApplyOnDest can also be applied in place; the base ApplyOnDest itself throws.
 * TNegativeTransform works the other way round: its Apply inverts in place, and its ApplyOnDest
 * copies the source into dest and then calls that Apply. Progress turns positions into percentages
 * and calls the handler only when the value changes.
 */
#include "image/ImageTransform.h"

#include "common/TextFormat.h"

#include <cstring>
#include <memory>

namespace lumora {

void TImageTransform::Apply(TDibGraphic& image) {
    TDibGraphic temporary;
    ApplyOnDest(image, temporary);
    image.Assign(&temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
    throw EZudeveraError(Format("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName().c_str()));
}

void TImageTransform::Progress(int64_t position, int64_t minimum, int64_t maximum) {
    // Example: position 50 in 0..200 gives 25. A range with maximum ≤ minimum counts as 100, so
    // for a one-row image Progress(0, 0, 0) reports completion.
    int64_t percent = maximum > minimum ? (position - minimum) * 100 / (maximum - minimum) : 100;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // lastPercent_ starts at 255, above any percentage, so the first report after ResetProgress
    // always reaches the handler.
    if (onProgress_ && percent != lastPercent_) {
        lastPercent_ = int(percent);
        onProgress_(int(percent));
    }
}

void TNegativeTransform::Apply(TDibGraphic& image) {
    ResetProgress();
    Progress(0, 0, 100);
    if (!image.Empty()) {
        int height = image.Height();
        switch (image.ImageFormat()) {
        case ifBW:
        case ifGray4:
        case ifGray8:
            for (int y = 0; y < height; ++y) {
                uint8_t* row = image.ScanLine(y);
                // This complements every stored index byte, so an 8-bit grey index v becomes 255 −
                // v and a 4-bit one becomes 15 − v.
                for (int i = 0; i < image.Stride(); ++i) row[i] = uint8_t(~row[i]);
                Progress(y, 0, height - 1);
            }
            break;
        case ifRGB24:
            for (int y = 0; y < height; ++y) {
                uint8_t* row = image.ScanLine(y);
                for (int i = 0, n = image.Width() * 3; i < n; ++i) row[i] = uint8_t(255 - row[i]);
                Progress(y, 0, height - 1);
            }
            break;
        case ifColor4:
        case ifColor8: {
            // NewImage builds a fresh raster that carries the inverted palette. The pixel bytes
            // and the resolution are saved beforehand and put back afterwards, so only the palette
            // changes.
            size_t size = image.ImageSize();
            auto bits = std::make_unique_for_overwrite<uint8_t[]>(size);
            std::memcpy(bits.get(), image.Bits(), size);
            TPalette palette = image.Palette();
            for (int i = 0; i < palette.palNumEntries; ++i) {
                TRgbQuad& e = palette.palPalEntry[i];
                e.rgbBlue = uint8_t(~e.rgbBlue);
                e.rgbGreen = uint8_t(~e.rgbGreen);
                e.rgbRed = uint8_t(~e.rgbRed);
            }
            int32_t xppm = image.InfoHeader().biXPelsPerMeter, yppm = image.InfoHeader().biYPelsPerMeter;
            image.NewImage(image.Width(), height, image.ImageFormat(), &palette, image.XDpi(), image.YDpi());
            std::memcpy(image.Bits(), bits.get(), size);
            image.SetPelsPerMeter(xppm, yppm);
            break;
        }
        }
    }
    Progress(100, 0, 100);
}

void TNegativeTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    dest.Assign(&source);
    Apply(dest);
}

} // namespace lumora
