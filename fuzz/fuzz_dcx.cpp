// Opens arbitrary bytes as a DCX file through the imaging library and shows
// every page (at most 16), reading every decoded pixel.
#include "image/ImagingLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumora;
    ImgHandle image = ImgOpenMem(data, size, "DCX");
    if (!image) return 0;
    const int pages = std::min(ImgPageCount(image.get()), 16);
    for (int page = 0; page < pages; ++page) {
        if (!ImgSetPage(image.get(), page)) continue;
        TDibGraphic shown;
        if (!ImgGetImage(image.get(), shown) || shown.Empty()) continue;
        unsigned sum = 0;
        for (int y = 0; y < shown.Height(); ++y) {
            const uint8_t* row = shown.ScanLine(y);
            for (int i = 0; i < shown.Stride(); ++i) sum += row[i];
        }
        volatile unsigned sink = sum;
        (void)sink;
    }
    return 0;
}
