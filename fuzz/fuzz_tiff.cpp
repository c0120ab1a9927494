// Feeds arbitrary bytes to the TIFF reader: page count, the first pages (from
// memory and through stream procedures), and
// a write of small results back through the writer. Any failure must be an
// exception.
#include "image/TiffGraphic.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    int pages = 1;
    try {
        pages = TTiffGraphic().GetImageCount(stream);
    } catch (const ELumoraError&) {
    }
    // Page 1 once more through the stream procedures (a sub-stream is not mapped).
    try {
        stream.SetPosition(0);
        TSubStream window(stream, 0, int64_t(size));
        TTiffGraphic image;
        image.LoadImageFromStream(window, 1);
    } catch (const ELumoraError&) {
    }
    for (int page = 1; page <= std::min(pages, 3); ++page) {
        TTiffGraphic image;
        try {
            stream.SetPosition(0);
            image.LoadImageFromStream(stream, page);
        } catch (const ELumoraError&) {
            continue;
        }
        volatile uint32_t sum = 0;
        for (int y = 0; y < image.Height(); ++y) {
            const uint8_t* row = image.ScanLine(y);
            for (int i = 0; i < image.Stride(); ++i) sum = sum + row[i];
        }
        if (int64_t(image.Width()) * image.Height() <= 4096) {
            try {
                TMemoryStream out;
                image.SaveToStream(out);
                image.AppendToStream(out);
            } catch (const ELumoraError&) {
            }
        }
    }
    return 0;
}
