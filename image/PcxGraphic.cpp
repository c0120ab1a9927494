/*
 * Loads PC Paintbrush files through GbmReadImage and writes them through GbmWriteImage, then
 * handles the resolution itself as the two 16-bit header values at offset 12.
 */
#include "image/PcxGraphic.h"

#include "image/Gbm.h"
#include "image/GbmInternal.h"

#include <algorithm>

namespace lumora {

using namespace gbm_detail;

void TPcxGraphic::LoadImageFromStream(TStream& stream, int) {
    WithStreamFromHere(stream, [this](TStream& s) {
        FreeImage();
        uint8_t dpi[4];
        bool haveDpi = ReadAt(s, 12, dpi, sizeof dpi);
        GbmReadImage(s, *this, "File.pcx", "");
        // 0 means the file does not say; the image keeps the screen resolution.
        if (haveDpi) {
            // A zero value is skipped, so that axis keeps its current resolution.
            if (int x = Get16(dpi)) SetXDpi(x);
            if (int y = Get16(dpi + 2)) SetYDpi(y);
        }
    });
}

void TPcxGraphic::SaveToStream(TStream& stream) {
    // The header starts where the stream stands on entry, so the resolution goes to start + 12 and
    // the position then returns to the end of the written file.
    int64_t start = stream.Position();
    GbmWriteImage(stream, *this, "File.pcx");
    int64_t end = stream.Position();
    stream.SetPosition(start + 12);
    // Clamped to the 16-bit range; for example, 70000 dpi is stored as 65535.
    stream.WriteU16LE(uint16_t(std::clamp(XDpi(), 0, 65535)));
    stream.WriteU16LE(uint16_t(std::clamp(YDpi(), 0, 65535)));
    stream.SetPosition(end);
}

void TPcxGraphic::ReadInfo(const std::string& fileName) {
    info_ = GbmReadFileInfo(fileName, 128, "File.pcx", "");
}

} // namespace lumora
