// Feeds arbitrary bytes to the JPEG header query and decoder, at full and
// reduced scale and with palette output. Any failure must be an exception.
#include "image/JpegImage.h"

#include <cstdint>
#include <vector>

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t mode = size ? data[size - 1] : 0;
    try {
        TJpegImage jpeg;
        TMemoryStream header(bytes);
        jpeg.ReadHeader(header);
    } catch (const ELumoraError&) {
    }
    try {
        TJpegImage jpeg;
        jpeg.SetScale(1 << (mode & 3));
        if (mode & 4) jpeg.SetQuantize(236, (mode >> 3) & 3);
        if (mode & 0x20) jpeg.SetGrayscale(true);
        TDibGraphic image;
        TMemoryStream in(bytes);
        jpeg.Decode(in, image);
        if (!image.Empty() && image.Width() * image.Height() < 4096) {
            // Re-encode what was decoded: the writer must take every format the reader makes.
            jpeg.Compress(image);
        }
    } catch (const ELumoraError&) {
    }
    return 0;
}
