// Feeds arbitrary bytes to the JPEG text reader (EXIF tags and comment
// segments). Nothing it lists may outgrow the bounds the reader promises.
#include "publish/JpegText.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const lumora::JpegText text = lumora::ReadJpegText(bytes);
    // Comments are copied from the input, never invented.
    if (text.comments.size() > size) std::abort();
    size_t listed = 0;
    for (const auto& line : text.lines)
        listed += line.size();
    if (listed > (size_t(1) << 20) + 64) std::abort();
    (void)text.Text();
    return 0;
}
