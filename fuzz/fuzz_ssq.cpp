// Feeds arbitrary bytes to the slideshow script decoder as the player walks a
// script: header, first slide, every section in turn, then a seek. Each
// section must move the cursor forward and no decoded text may outgrow the
// section it came from.
#include "slideshow/SsqScript.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lumora::SsqHeader header = lumora::DecodeSsqHeader(text);
    if (header.count < -1) std::abort();
    for (const auto& folder : header.directory)
        if (folder.size() > size && folder != "c:\\") std::abort();
    int64_t cursor = lumora::FindFirstSsqSlide(text);
    if (cursor < 0) return 0;
    const int64_t first = cursor;
    for (int k = 1; k <= header.count && size_t(cursor) < size; ++k) {
        const int64_t before = cursor;
        const lumora::DecodedSlide slide = lumora::DecodeSsqSlide(text, cursor, k);
        if (cursor <= before || size_t(cursor) > size) std::abort();
        // ".JPG" may be added to a name; nothing else grows.
        if (slide.caption.size() > lumora::SsqSectionLimit ||
            slide.fileName.size() > lumora::SsqSectionLimit + 4)
            std::abort();
    }
    const int64_t seek = lumora::SeekSsqSlide(text, first, header.run);
    if (seek != -1 && (seek <= first || size_t(seek) >= size)) std::abort();
    return 0;
}
