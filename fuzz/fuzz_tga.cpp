// Feeds arbitrary bytes to the tga reader and reads every decoded pixel.
#include "image/TgaGraphic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumora;
    TTgaGraphic image;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        image.LoadFromStream(stream);
    } catch (const ELumoraError&) {
    }
    if (!image.Empty()) {
        unsigned sum = 0;
        for (int y = 0; y < image.Height(); ++y) {
            const uint8_t* row = image.ScanLine(y);
            for (int i = 0; i < image.Stride(); ++i)
                sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
    }
    return 0;
}
