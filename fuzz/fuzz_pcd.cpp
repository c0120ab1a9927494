// Reads arbitrary bytes as a Photo CD image pack and decodes every base
// resolution the header query says the file holds.
#include "image/PhotoCd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumora;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        TPcdHeader header = ReadPcdHeader(stream);
        for (int r = 0; r < header.available; ++r) {
            auto picture = DecodePcdImage(stream, header, r);
            unsigned sum = 0;
            for (int y = 0; y < picture->Height(); ++y) {
                const uint8_t* row = picture->ScanLine(y);
                for (int i = 0; i < picture->Stride(); ++i) sum += row[i];
            }
            volatile unsigned sink = sum;
            (void)sink;
        }
    } catch (const ELumoraError&) {
    }
    return 0;
}
