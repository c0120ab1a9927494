// Feeds arbitrary bytes to the layered-document reader and touches every decoded pixel.
#include "image/PsdGraphic.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumora::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    lumora::TPSDGraphic image;
    try {
        image.LoadFromStream(stream);
    } catch (const lumora::ELumoraError&) {
        return 0;
    }
    volatile uint32_t sum = 0;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        for (int i = 0; i < image.Stride(); ++i) sum = sum + row[i];
    }
    return 0;
}
