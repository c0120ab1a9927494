// Feeds arbitrary bytes to the bmp reader and reads every decoded pixel; then
// reads a block of the same bytes alone, which must give the whole picture's
// pixels there, and must never succeed where the whole read failed.
#include "fuzz/FuzzImage.h"
#include "image/BmpGraphic.h"

#include <cstdlib>

namespace {

int PixelAt(const lumora::TDibGraphic& image, int x, int y) {
    return image.ImageFormat() == lumora::ifRGB24 ? int(image.GetPixel(x, y))
                                                  : image.GetPixelIndex(x, y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumora;
    TBmpGraphic whole;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        whole.LoadFromStream(stream);
    } catch (const ELumoraError&) {
    }
    fuzz::TouchPixels(whole);

    // A block that depends on the input: from a column and row inside the
    // picture to its right and bottom edges (one pixel when it did not load).
    const int w = whole.Empty() ? 1 : whole.Width(), h = whole.Empty() ? 1 : whole.Height();
    const TImageRect block{int(size % size_t(w)), int(size / 7 % size_t(h)), w, h};
    TBmpGraphic part;
    stream.SetPosition(0);
    bool read = false;
    try {
        read = part.LoadBlockFromStream(stream, block);
    } catch (const ELumoraError&) {
    }
    if (!read) return 0;
    if (whole.Empty() || part.ImageFormat() != whole.ImageFormat() ||
        part.Width() != block.Width() || part.Height() != block.Height())
        std::abort();
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            if (PixelAt(part, x, y) != PixelAt(whole, block.left + x, block.top + y)) std::abort();
    return 0;
}
