// The body shared by the fuzz targets of the raster codecs: load the bytes
// with the codec, swallow the program's own errors, and read every byte of
// every decoded row so that out-of-range pixels would be noticed.
#pragma once

#include "common/Stream.h"
#include "image/DibGraphic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::fuzz {

inline void TouchPixels(const TDibGraphic& image) {
    if (image.Empty()) return;
    unsigned sum = 0;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        for (int i = 0; i < image.Stride(); ++i) sum += row[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
}

template <typename Codec>
int LoadAndTouch(const uint8_t* data, size_t size) {
    Codec image;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        image.LoadFromStream(stream);
    } catch (const ELumoraError&) {
    }
    TouchPixels(image);
    return 0;
}

} // namespace lumora::fuzz
