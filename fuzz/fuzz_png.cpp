// Feeds arbitrary bytes to the PNG header query and decoder, with the file's
// or the object's own background. Whatever decodes is written again (plain
// and interlaced) and read back: the pixels must survive unchanged. Any
// failure must be an exception.
#include "image/PngGraphic.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // The last byte steers the options; bytes after IEND are never read.
    uint8_t mode = size ? data[size - 1] : 0;
    try {
        TPngGraphic header;
        TMemoryStream in(bytes);
        header.ReadHeader(in);
    } catch (const ELumoraError&) {
    }
    TPngGraphic png;
    try {
        png.SetUseOwnBackground(mode & 1);
        png.SetBackgroundColor(uint8_t(mode * 37), uint8_t(mode * 11), uint8_t(mode));
        TMemoryStream in(bytes);
        png.LoadFromStream(in);
    } catch (const ELumoraError&) {
        return 0;
    }
    if (png.Empty() || int64_t(png.Width()) * png.Height() > 65536) return 0;
    TMemoryStream out;
    png.SetInterlaced(mode & 2);
    png.SetCompressionLevel((mode >> 2) % 3);
    png.SaveToStream(out);
    out.SetPosition(0);
    TPngGraphic back;
    back.LoadFromStream(out);
    if (back.Width() != png.Width() || back.Height() != png.Height() || back.XDpi() != png.XDpi()) std::abort();
    for (int y = 0; y < png.Height(); ++y)
        for (int x = 0; x < png.Width(); ++x)
            if (back.GetPixel(x, y) != png.GetPixel(x, y)) std::abort();
    return 0;
}
