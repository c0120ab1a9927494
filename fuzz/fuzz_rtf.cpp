// Feeds arbitrary bytes to the text-slide readers (RTF and plain text). The
// paragraphs must be valid UTF-8 without control characters other than tab
// and line break, and no bigger than a few bytes per input byte.
#include "slideshow/TextSlide.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(const lumora::TextSlide& slide, size_t inputSize) {
    size_t total = 0;
    for (const auto& paragraph : slide.paragraphs) {
        total += paragraph.size() + 1;
        for (size_t i = 0; i < paragraph.size();) {
            const uint8_t lead = uint8_t(paragraph[i]);
            if (lead < 0x20 && lead != '\t' && lead != '\n') std::abort();
            if (lead == 0x7F) std::abort();
            const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (lead >= 0x80 && lead < 0xC2) std::abort();
            if (lead > 0xF4 || i + length > paragraph.size()) std::abort();
            for (size_t k = 1; k < length; ++k)
                if ((uint8_t(paragraph[i + k]) & 0xC0) != 0x80) std::abort();
            i += length;
        }
    }
    if (total > 4 * inputSize + 4) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Check(lumora::ParseRtf(text), size);
    Check(lumora::ParsePlainText(text), size);
    return 0;
}
